// Picture storage that needs no clearing pass, and modules loaded on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/BigAllocator.h"
#include "platform/ImageFile.h"
#include "platform/Modules.h"

// New storage reads as zero whether it comes from the heap (small) or straight from the
// system (large), grown by resize or made at its size; values given are kept.
TEST(BigStorage, NewElementsAreZeroAndGivenValuesKept) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, std::size_t{5} << 20}) {
        TPixels made(n);
        EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](std::uint8_t v) { return v == 0; })) << n;
        TPixels grown;
        grown.reserve(n);
        grown.resize(n / 2);
        grown.resize(n);
        EXPECT_TRUE(std::all_of(grown.begin(), grown.end(), [](std::uint8_t v) { return v == 0; })) << n;
        TBigVector<std::uint32_t> filled(n, 0xFF00FF00u);
        EXPECT_TRUE(std::all_of(filled.begin(), filled.end(), [](std::uint32_t v) { return v == 0xFF00FF00u; })) << n;
        TPixels copy = made;
        copy[n - 1] = 7;
        EXPECT_EQ(made[n - 1], 0);
        EXPECT_EQ(copy[n - 1], 7);
    }
}

TEST(Modules, AMissingModuleIsAReasonNotACrash) {
    std::string error;
    EXPECT_EQ(LoadModule("libmorvex-nothing-here.so", error), nullptr);
    EXPECT_NE(error.find("libmorvex-nothing-here.so is missing"), std::string::npos) << error;
    // Asked again: the same answer, from the first attempt.
    std::string again;
    EXPECT_EQ(LoadModule("libmorvex-nothing-here.so", again), nullptr);
    EXPECT_EQ(again, error);
}

// The older formats come through the ImageMagick module; the readers of the core do not
// need it, and it is there beside the program.
TEST(Modules, TheImageMagickModuleLoadsAndExportsItsEntryPoints) {
    std::string error;
    void* module = LoadModule("libmorvex-magick.so", error);
    ASSERT_NE(module, nullptr) << error;
    for (const char* name : {"MorvexMagickRead", "MorvexMagickUnavailableReason", "MorvexMagickTimeLimit"})
        EXPECT_NE(ModuleFunction(module, name), nullptr) << name;
    // Only the entry points: the reader's own functions stay inside the module.
    EXPECT_EQ(ModuleFunction(module, "_ZN9imagefile10ReadMagickERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_S7_lb"),
              nullptr);
}
