// Encode/decode and debug-text throughput on a record shaped like the library's model values.
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "utils/Binary.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace bench_codec {

namespace bench {

enum class Mult { Persistent, Linear };
ORVEL_ENUM(Mult, Persistent, Linear)

struct Proto {
  Mult mult;
  std::string name;
  std::int64_t arity;
  friend auto operator<=>(const Proto&, const Proto&) = default;
};
ORVEL_CONSTRUCTOR(Proto, mult, name, arity)
struct KU {
  // With no fields, any two KU values compare equal. Inside Tag the variant compares the
  // alternative's index first, so a Proto orders before a KU whatever its fields.
  friend auto operator<=>(const KU&, const KU&) = default;
};
ORVEL_CONSTRUCTOR(KU)
using Tag = std::variant<Proto, KU>;

struct Fact {
  Tag factTag;
  std::set<Mult> factAnnotations;
  std::vector<std::string> factTerms;
  friend auto operator<=>(const Fact&, const Fact&) = default;
};
ORVEL_RECORD(Fact, factTag, factAnnotations, factTerms)

struct Goal {
  bool solved;
  utils::Integer nr;
  std::optional<Fact> fact;
  friend auto operator<=>(const Goal&, const Goal&) = default;
};
ORVEL_RECORD(Goal, solved, nr, fact)

using Store = std::map<utils::Integer, utils::Disj<Goal>>;

// Builds n entries of three goals each, the same content for the same n, so that encoding,
// decoding and showing are measured on equal data.
Store sampleStore(int n) {
  Store s;
  for (int i = 0; i < n; ++i) {
    utils::Disj<Goal> d;
    for (int k = 0; k < 3; ++k) {
      // The first goal of each entry takes the KU alternative and the other two a Proto, so both
      // variant branches are exercised.
      Fact f{k == 0 ? Tag{KU{}} : Tag{Proto{Mult::Linear, "St_" + std::to_string(k), 2}},
             {Mult::Persistent},
             {"x." + std::to_string(i), "~n." + std::to_string(k)}};
      // The number is unique across the store because k stays below 1000: i = 2, k = 1 gives 2001.
      d.getDisj.push_back(Goal{k % 2 == 0, utils::Integer(i) * 1000 + k, f});
    }
    // Centres the keys on zero so that negative integers occur too: n = 10 gives keys -5 to 4.
    s.emplace(utils::Integer(i) - n / 2, std::move(d));
  }
  return s;
}

// The store is built before the timed loop and never changes, so the size kept from the last pass
// holds for each pass and can be multiplied by the iteration count.
void BM_Encode(benchmark::State& state) {
  const Store store = sampleStore(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = utils::toBytes(store);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Encode)->Arg(10)->Arg(1000);

void BM_Decode(benchmark::State& state) {
  // Encoding happens once, outside the loop; only decoding is timed.
  const auto bytes = utils::toBytes(sampleStore(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto store = utils::fromBytes<Store>(bytes);
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Decode)->Arg(10)->Arg(1000);

void BM_Show(benchmark::State& state) {
  const Store store = sampleStore(static_cast<int>(state.range(0)));
  std::size_t chars = 0;
  for (auto _ : state) {
    auto text = utils::show(store);
    chars = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chars));
}
BENCHMARK(BM_Show)->Arg(10)->Arg(1000);

void BM_ShowDouble(benchmark::State& state) {
  double x = 1.0 / 3.0;
  for (auto _ : state) {
    auto text = utils::show(x);
    benchmark::DoNotOptimize(text);
    // Moves the value on each pass, so that the text is made for changing doubles and not for one
    // repeated input.
    x += 1e-3;
  }
}
BENCHMARK(BM_ShowDouble);

void BM_IntegerCodec(benchmark::State& state) {
  // Covers zero, a negative, the largest 32-bit signed value, the one just above it, and a product
  // that no 64-bit integer can hold.
  const std::vector<utils::Integer> values = {0, -1, 2147483647, utils::Integer(2147483648LL),
                                              utils::Integer(INT64_MIN) * 3};
  for (auto _ : state) {
    auto bytes = utils::toBytes(values);
    auto back = utils::fromBytes<std::vector<utils::Integer>>(bytes);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_IntegerCodec);

}  // namespace bench

}  // namespace bench_codec

BENCHMARK_MAIN();
