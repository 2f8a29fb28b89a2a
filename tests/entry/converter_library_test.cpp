/*
 * Drives the bridge between slot and direction numbers and a converter library loaded at run time.
 * Two name functions are checked alone first: one turns a slot into a file name, the other a
 * direction into the name of an exported function. The fixture tests then load a real test
 * converter through ConverterLibrary, while a control object tells that converter how to behave
 * and reads back what it received. The order is fixed: Configure, then Call, then LastCall. A
 * ConverterLibrary object holds at most one library between calls, and the value of Unload shows
 * whether it held one.
 */
#include "src/entry/converter_library.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "src/platform/dynamic_library.h"
#include "tests/support/test_converter_control.h"

namespace orucnv {
namespace {

using testing::TestConverterControl;

TEST(LibraryFileName, NamesEverySlotOfTheTable) {
    // The index is the slot number, so the order of the names matters. Slot 20 is a hole inside
    // the table and gives an empty name, as a slot outside 0 to 31 does.
    const char *expected[32] = {
        "CnvTIQ1SMF.DLL",         "CnvTIQ1PLIX.DLL",         "CnvTIQ1.DLL",
        "CnvTIQ1MFi.DLL",         "CnvTIQ2SMF.DLL",          "CnvTIQ2PLIX.DLL",
        "CnvTIQ2MFi.DLL",         "CnvTIQ3SMF.DLL",          "CnvTIQ3PLIX.DLL",
        "CnvTIQ3HARD.DLL",        "CnvTIQ3MFi.DLL",          "CnvTIQ3MFi_N.DLL",
        "CnvTIQ3MFi_F.DLL",       "CnvTIQ3MFi_S.DLL",        "CnvTIQ3MFiPhrase.DLL",
        "CnvTIQ3MFiPhrase_N.DLL", "CnvTIQ3MFiPhrase_SO.DLL", "CnvTIQ3PLIXPhrase.DLL",
        "CnvTIQ3PLIX.DLL",        "RVXchecker.DLL",          "",
        "CnvTIQ5SMF.DLL",         "CnvTIQ5PLIX.DLL",         "CnvTIQ5MFi.DLL",
        "CnvTIQ5MFi_N.DLL",       "CnvTIQ5MFi_S.DLL",        "CnvTIQ5PLIXPhrase.DLL",
        "CnvTIQ5MFiPhrase.DLL",   "CnvTIQ5MFiPhrase_N.DLL",  "CnvTIQ5MFiPhrase_SO.DLL",
        "CnvTIQ5PLIX.DLL",        "CnvTIQ5HARD.DLL",
    };
    for (int slot = 0; slot < 32; ++slot) {
        EXPECT_EQ(LibraryFileName(slot), expected[slot]) << "slot " << slot;
    }
    // Two names occur twice: slots 8 and 18 share one library, and so do slots 22 and 30. A lookup
    // from name back to slot would therefore be ambiguous.
    EXPECT_EQ(LibraryFileName(8), LibraryFileName(18));
    EXPECT_EQ(LibraryFileName(22), LibraryFileName(30));
    // 32 is the first slot past the end. The negative slots catch a check of the upper bound
    // alone, which would let -1 read before the table.
    for (int slot : {20, 32, 33, -1, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(LibraryFileName(slot).empty()) << "slot " << slot;
    }
}

TEST(EntryName, NamesBothDirectionsOnly) {
    EXPECT_EQ(EntryName(0), "CnvFrom");
    EXPECT_EQ(EntryName(1), "CnvTo");
    for (int direction : {2, 3, -1, INT_MIN, INT_MAX}) {
        EXPECT_TRUE(EntryName(direction).empty()) << "direction " << direction;
    }
}

class ConverterLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // converter that did not load.
        ASSERT_TRUE(control.IsLoaded()) << "the test converter must sit beside the test program";
        control.Configure(TEST_CONVERTER_RETURN, 0);
    }
    TestConverterControl control;
};

// Unload gives nonzero when it released a library and 0 when there was nothing to release. The
// second query fails for want of the entry, yet the library loaded for it stays held, so the first
// Unload afterwards succeeds and the next finds nothing.
TEST_F(ConverterLibraryTest, AvailabilityHoldsTheLoadEvenWithoutTheEntry) {
    ConverterLibrary library;
    EXPECT_EQ(library.Unload(), 0) << "a new object holds nothing";
    EXPECT_TRUE(library.IsAvailable(kConverterSlot, kDirectionTo));
    EXPECT_FALSE(library.IsAvailable(kConverterSlot, 0)) << "the test converter has no CnvFrom";
    EXPECT_NE(library.Unload(), 0) << "the library stays held when the entry is missing";
    EXPECT_EQ(library.Unload(), 0);
}

TEST_F(ConverterLibraryTest, EmptySlotKeepsTheHeldLibraryOtherSlotsFreeIt) {
    ConverterLibrary library;
    ASSERT_TRUE(library.IsAvailable(kConverterSlot, kDirectionTo));
    // Slots 20 and 40 have no file name, so the query fails without touching the library already
    // held. Slot 0 below has a name, and trying to load it gives up the held library even though
    // the load then fails.
    EXPECT_FALSE(library.IsAvailable(20, kDirectionTo));
    EXPECT_FALSE(library.IsAvailable(40, kDirectionTo));
    EXPECT_NE(library.Unload(), 0) << "an empty slot leaves the held library alone";

    ASSERT_TRUE(library.IsAvailable(kConverterSlot, kDirectionTo));
    EXPECT_FALSE(library.IsAvailable(0, kDirectionTo)) << "CnvTIQ1SMF.DLL does not exist here";
    EXPECT_EQ(library.Unload(), 0) << "a failed load of another slot freed the held library";

    EXPECT_FALSE(library.IsAvailable(kConverterSlot, 7)) << "no entry for direction 7";
}

TEST_F(ConverterLibraryTest, CallPassesTheRequestAndTheBlockSize) {
    const std::uint8_t image[4] = {1, 2, 3, 4};
    ConvertRequest request{0, image, sizeof image, 0x1234u, 0x5678u};
    ConverterLibrary library;
    control.Configure(TEST_CONVERTER_RETURN, 17);
    // The status starts as the opposite of what is expected, so a Call that forgot to write it
    // would fail the test. The result 17 likewise differs from the 0 that Call gives when it
    // reaches no converter.
    CallStatus status = CallStatus::NotCalled;
    EXPECT_EQ(library.Call(&request, kConverterSlot, kDirectionTo, &status), 17);
    EXPECT_EQ(status, CallStatus::Called);
    const TestConverterRecord &r = control.LastCall();
    EXPECT_EQ(r.calls, 1u);
    EXPECT_EQ(r.firstWord, 0u);
    EXPECT_EQ(r.sizeArgument, static_cast<std::int32_t>(sizeof(ConvertRequest)));
    EXPECT_EQ(r.imageAddress, image);
    EXPECT_EQ(r.imageSize, 4u);
    EXPECT_EQ(r.hostValue1, 0x1234u);
    EXPECT_EQ(r.hostValue2, 0x5678u);
    EXPECT_EQ(request.midiImage, image);
    EXPECT_NE(library.Unload(), 0) << "the library stays held after the call";
    // The size of the request follows the pointer width. With 4-byte pointers its five members
    // take 4 bytes each, 5 * 4 = 20, which pins the layout to a literal number and not just to
    // sizeof.
    if (sizeof(void *) == 4) {
        EXPECT_EQ(r.sizeArgument, 20);
    }
}

// Negative results carry no meaning at this level: -1 and INT_MIN come back as plain values with
// status Called. Giving them a meaning is left to the export, so the bridge must not clamp them or
// treat them as its own failure.
TEST_F(ConverterLibraryTest, ResultsPassThroughUnchanged) {
    ConvertRequest request{};
    for (std::int32_t value : {0, 1, 123456, -1, -2, INT_MIN, INT_MIN + 1, INT_MAX}) {
        control.Configure(TEST_CONVERTER_RETURN, value);
        ConverterLibrary library;
        CallStatus status = CallStatus::NotCalled;
        EXPECT_EQ(library.Call(&request, kConverterSlot, kDirectionTo, &status), value);
        EXPECT_EQ(status, CallStatus::Called);
    }
}

TEST_F(ConverterLibraryTest, NothingToCallGivesZeroAndSaysSo) {
    ConvertRequest request{};
    struct Case {
        std::int32_t slot, direction;
    };
    // The cases fail at different steps: slot 0 has a name but no file here, slots 20, 32 and -1
    // have no name, direction 0 names an entry the test converter lacks, and direction 2 names no
    // entry at all. The returned 0 could also be a converter's own result, so the status is what
    // tells them apart.
    for (Case c : {Case{0, 1}, Case{20, 1}, Case{32, 1}, Case{-1, 1}, Case{kConverterSlot, 0},
                   Case{kConverterSlot, 2}}) {
        // If a case did reach the converter, it would show as the value 99 and a count of 1.
        control.Configure(TEST_CONVERTER_RETURN, 99);
        ConverterLibrary library;
        CallStatus status = CallStatus::Called;
        EXPECT_EQ(library.Call(&request, c.slot, c.direction, &status), 0);
        EXPECT_EQ(status, CallStatus::NotCalled) << c.slot << "/" << c.direction;
        EXPECT_EQ(control.LastCall().calls, 0u);
    }
}

TEST_F(ConverterLibraryTest, ExceptionsOfEveryKindAreContained) {
    struct Case {
        std::int32_t mode;
        // Handed to the converter as Configure's second argument, so it matters for the raising
        // mode; the throw and fault cases leave it 0.
        std::uint32_t code;
        bool needsStructuredExceptions;
    };
    // A GCC-built i686 Windows converter unwinds with its own copy of the DWARF unwinder, which
    // knows no frame outside its module: its C++ exceptions end in std::terminate inside the
    // converter before any caller sees them. Windows C++ runtimes that raise C++ exceptions as
    // structured exceptions (code 0xE06D7363) are contained, and tested below.
#if defined(_WIN32) && !defined(_WIN64)
    constexpr bool kForeignThrowReachesCaller = false;
#else
    constexpr bool kForeignThrowReachesCaller = true;
#endif
    const Case cases[] = {
        {TEST_CONVERTER_THROW, 0, false},
        {TEST_CONVERTER_FAULT, 0, true},
        {TEST_CONVERTER_RAISE, 0xE0C0FFEEu, true},
        {TEST_CONVERTER_RAISE, 0xE06D7363u, true},  // how a C++ runtime on Windows throws
    };
    for (const Case &c : cases) {
        if (c.mode == TEST_CONVERTER_THROW && !kForeignThrowReachesCaller) {
            continue;
        }
        // Without structured exception handling a fault or a raised code would not come back to
        // the bridge as a status, so these cases are left out.
        if (c.needsStructuredExceptions && !platform::ContainsHardwareFaults()) {
            continue;
        }
        ConvertRequest request{};
        control.Configure(c.mode, static_cast<std::int32_t>(c.code));
        ConverterLibrary library;
        CallStatus status = CallStatus::Called;
        EXPECT_EQ(library.Call(&request, kConverterSlot, kDirectionTo, &status), 0);
        EXPECT_EQ(status, CallStatus::Raised) << "mode " << c.mode;
        // A count of 1 shows that the converter was really entered. It also relies on Configure
        // starting a fresh record, because each case that runs makes two calls.
        EXPECT_EQ(control.LastCall().calls, 1u);
        // The thread goes on normally afterwards: a plain call still works.
        control.Configure(TEST_CONVERTER_RETURN, 5);
        // The same library object is used again, so a raise must leave the held library and its
        // entry usable.
        EXPECT_EQ(library.Call(&request, kConverterSlot, kDirectionTo, &status), 5);
        EXPECT_EQ(status, CallStatus::Called);
    }
}

}  // namespace
}  // namespace orucnv
