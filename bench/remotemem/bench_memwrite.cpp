// Cost of one value write through RemoteMemAPI (lock, store, a walk over 100
// registered observers of other addresses, the file-edit check) against a
// bare ParamStore write of the same value.
//
// Prints ns per write for both and their ratio, the ratio last.

#include "remotemem/memchangeobserver.h"
#include "remotemem/paramstore.h"
#include "remotemem/remotememapi.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class CountingObserver : public MemChangeObserver
{
public:
    void memoryChanged() override { ++calls; }
    long calls = 0;
};

template <typename Write>
double nsPerWrite(Write write, int writes)
{
    // Best of several rounds: the figure least disturbed by other load.
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < writes; ++i)
            write(i);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / writes);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int writes = 1000000;
    const MemAddress target(0, 3, 2, 1);

    RemoteMemAPI api;
    std::vector<std::unique_ptr<MemAddress>> addresses;
    std::vector<std::unique_ptr<CountingObserver>> observers;
    for (int i = 0; i < 100; ++i) {
        // Spread over other templates, knobs and attributes of banks 0 and 1.
        addresses.push_back(std::make_unique<MemAddress>(i % 2, 4 + i % 40, i % 12, 1 + i % 3));
        observers.push_back(std::make_unique<CountingObserver>());
        observers.back()->setRegistry(&api);
        api.addObserver(addresses.back().get(), observers.back().get());
    }
    long changes = 0;
    const double apiNs = nsPerWrite([&](int i) { changes += api.setValue(target, i & 127); }, writes);

    ParamStore store;
    long storeChanges = 0;
    const double storeNs =
        nsPerWrite([&](int i) { storeChanges += store.setValue(target, i & 127); }, writes);

    long told = 0;
    for (const auto &o : observers)
        told += o->calls;
    if (told != 0 || changes != storeChanges) {
        std::fprintf(stderr, "unexpected: %ld observer calls, %ld vs %ld changes\n", told, changes,
                     storeChanges);
        return 1;
    }
    observers.clear(); // unregister before the memory goes

    std::printf("observers: 100\n");
    std::printf("writes_per_round: %d\n", writes);
    std::printf("setvalue_ns_per_write: %.1f\n", apiNs);
    std::printf("store_ns_per_write: %.1f\n", storeNs);
    std::printf("setvalue_vs_store_ratio: %.2f\n", apiNs / storeNs);
    return 0;
}
