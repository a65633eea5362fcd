// Reading theory texts and files in the reader's tests: results or errors with a readable failure,
// and a scratch folder of theory files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"

namespace reader_test_util {

using diduro::OpenDiduro;
using diduro::OpenDiffDiduro;
using diduro::reader::ParseError;

// A theory text around the given items.
inline std::string theory(const std::string& items) {
  return "diduro t\nbegin\n" + items + "\nend\n";
}

inline OpenDiduro readOk(const std::string& text, const std::vector<std::string>& flags = {}) {
  auto r = diduro::reader::parseOpenDiduroString(flags, text);
  if (r.index() == 0) {
    ADD_FAILURE() << "unexpected parse error:\n" << std::get<0>(r).str() << "\nin:\n" << text;
    return diduro::defaultOpenDiduro(false);
  }
  return std::get<1>(std::move(r));
}

inline ParseError readErr(const std::string& text, const std::vector<std::string>& flags = {}) {
  auto r = diduro::reader::parseOpenDiduroString(flags, text);
  if (r.index() == 1) {
    ADD_FAILURE() << "no parse error in:\n" << text;
    return ParseError({}, {});
  }
  return std::get<0>(std::move(r));
}

inline OpenDiffDiduro readDiffOk(const std::string& text,
                                 const std::vector<std::string>& flags = {}) {
  auto r = diduro::reader::parseOpenDiffDiduroString(flags, text);
  if (r.index() == 0) {
    ADD_FAILURE() << "unexpected parse error:\n" << std::get<0>(r).str() << "\nin:\n" << text;
    return diduro::defaultOpenDiffDiduro(false);
  }
  return std::get<1>(std::move(r));
}

inline ParseError readDiffErr(const std::string& text, const std::vector<std::string>& flags = {}) {
  auto r = diduro::reader::parseOpenDiffDiduroString(flags, text);
  if (r.index() == 1) {
    ADD_FAILURE() << "no parse error in:\n" << text;
    return ParseError({}, {});
  }
  return std::get<0>(std::move(r));
}

// The messages of an error, all kinds, as printed.
inline std::vector<std::string> messages(const ParseError& e) {
  return e.texts(utils::parsec::MessageKind::Message);
}

// A fresh folder below the test temporary directory, removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> n{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("reader_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes the file (folders made as needed) and gives its path.
  std::string write(const std::string& name, const std::string& text) const {
    const auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    return p.string();
  }
  std::string path(const std::string& name = "") const {
    return name.empty() ? path_.string() : (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

// Runs in the folder while it lives, then goes back.
class InDir {
 public:
  explicit InDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDir() { std::filesystem::current_path(old_); }
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace reader_test_util
