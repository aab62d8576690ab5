#ifndef CMDIFACE_LUAMOTION_TESTS_PROPERTY_SEEDS_H
#define CMDIFACE_LUAMOTION_TESTS_PROPERTY_SEEDS_H

// Seeds of the property tests of the Lua built-ins: a fixed set (and the
// drawn seeds a test keeps for replay) by default,
// 100 drawn ones with ROBOT_PROPERTY_SEED=random, one with a number.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <initializer_list>
#include <random>
#include <string>

#include <gtest/gtest.h>

inline const char *PropertySeedEnv() { return "ROBOT_PROPERTY_SEED"; }

// replays: drawn seeds that once found a fault, run after the fixed set.
inline void RunSeeds(const std::function<void(unsigned)> &check, unsigned fixedSeeds,
                     std::initializer_list<unsigned> replays = {})
{
    const char *drawn = getenv(PropertySeedEnv());
    if (drawn != nullptr && strcmp(drawn, "random") == 0) {
        std::random_device source;
        for (int i = 0; i < 100 && !::testing::Test::HasFailure(); ++i) {
            const unsigned seed = source();
            printf("seed %u\n", seed);  // a run that hangs names its seed
            fflush(stdout);
            check(seed);
        }
    } else if (drawn != nullptr && drawn[0] != '\0') {
        check((unsigned)strtoul(drawn, nullptr, 10));
    } else {
        for (unsigned seed = 1; seed <= fixedSeeds && !::testing::Test::HasFailure(); ++seed) check(seed);
        for (unsigned seed : replays)
            if (!::testing::Test::HasFailure()) check(seed);
    }
}

// A seed's draws: its generator and a uniform draw from it.
struct SeedDraws {
    explicit SeedDraws(unsigned seed) : rng(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    std::mt19937 rng;
};

// The line that runs one seed of a test again (filter: "Suite.Test*").
inline std::string Replay(unsigned seed, const std::string &filter)
{
    return std::string("replay: ") + PropertySeedEnv() + "=" + std::to_string(seed) +
           " build/cmdiface_luamotion_tests --gtest_filter=" + filter;
}

#endif
