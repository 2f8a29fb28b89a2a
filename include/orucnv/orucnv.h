/*
 * orucnv: turns a WAVE or AIFF sound held in memory into a device music file.
 *
 * One exported function, OruCnv. On 32-bit Windows it is exported undecorated with the cdecl
 * convention and every record below has a fixed byte layout; on 64-bit builds the same
 * declarations are used with their natural layout.
 */
#ifndef ORUCNV_ORUCNV_H
#define ORUCNV_ORUCNV_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header and of the library it declares. The shared library's major
 * version is also its ABI version (the SONAME liborucnv.so.1 on Linux). */
#define ORUCNV_VERSION_MAJOR 1
#define ORUCNV_VERSION_MINOR 0
#define ORUCNV_VERSION_PATCH 0

#if defined(_WIN32)
#if defined(ORUCNV_BUILDING_LIBRARY)
#define ORUCNV_API __declspec(dllexport)
#else
#define ORUCNV_API __declspec(dllimport)
#endif
#define ORUCNV_CALL __cdecl
#else
#if defined(ORUCNV_BUILDING_LIBRARY)
#define ORUCNV_API __attribute__((visibility("default")))
#else
#define ORUCNV_API
#endif
#define ORUCNV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One text of the contents information: the bytes from begin up to, not including, end.
 * A null begin is an empty text whatever end holds. There is no terminator. */
typedef struct TextSlot {
    uintptr_t reserved0; /* not read */
    const uint8_t *begin;
    const uint8_t *end;
    uintptr_t reserved1; /* not read */
} TextSlot;

enum { ORUCNV_TEXT_SLOT_COUNT = 13 };

/* Text slots and the tag each one is stored under in the contents data block. */
enum OruCnvTextSlotIndex {
    ORUCNV_SLOT_VN = 0,
    ORUCNV_SLOT_CN = 1,
    ORUCNV_SLOT_CA = 2,
    ORUCNV_SLOT_ST = 3,
    ORUCNV_SLOT_AN = 4,
    ORUCNV_SLOT_WW = 5,
    ORUCNV_SLOT_SW = 6,
    ORUCNV_SLOT_AW = 7,
    ORUCNV_SLOT_CR = 8,
    ORUCNV_SLOT_GR = 9,
    ORUCNV_SLOT_MI = 10,
    ORUCNV_SLOT_CD = 11,
    ORUCNV_SLOT_UD = 12
};

/* The caller's contents information. Read, never written, by the library. */
typedef struct ContentsInfo {
    uint8_t codeType;  /* 0, 1, 2 or 0x23 (0x23: texts are converted to UTF-8) */
    uint8_t classByte; /* 0xF8 or higher */
    uint8_t gap[2];    /* not read */
    TextSlot texts[ORUCNV_TEXT_SLOT_COUNT];
} ContentsInfo;

/* Accepted code types. */
#define ORUCNV_CODE_TYPE_0 0x00u
#define ORUCNV_CODE_TYPE_1 0x01u
#define ORUCNV_CODE_TYPE_2 0x02u
#define ORUCNV_CODE_TYPE_UTF8 0x23u
/* Lowest accepted class byte. */
#define ORUCNV_CLASS_BYTE_MIN 0xF8u

/* The mode word: only bits 8 to 15 (the mode byte) are read. */
#define ORUCNV_MODE_BYTE(modeWord) (((uint32_t)(modeWord) >> 8) & 0xFFu)
#define ORUCNV_MODE_BYTE_ADPCM4 0x00u     /* 4-bit ADPCM */
#define ORUCNV_MODE_BYTE_ADPCM4_ALT 0x50u /* 4-bit ADPCM */
#define ORUCNV_MODE_BYTE_PCM8 0x51u       /* 8-bit PCM */
#define ORUCNV_MODE_ADPCM4 0x00005000u    /* the usual mode word for 4-bit ADPCM */
#define ORUCNV_MODE_PCM8 0x00005100u      /* the usual mode word for 8-bit PCM */

/* Result codes, written to *resultCode when a call fails (never on success). */
#define ORUCNV_RESULT_CONVERTER_MISSING 0x5A000001u /* converter library or its entry not found */
#define ORUCNV_RESULT_CONVERTER_NOT_CALLED                                                     \
    0x5A000001u                                     /* the converter entry could not be called \
                                                     */
#define ORUCNV_RESULT_BAD_CONTENTS_INFO 0xFAF00000u /* code type or class byte not accepted */
#define ORUCNV_RESULT_BAD_MODE 0xFAF00002u          /* mode byte not 0x00, 0x50 or 0x51 */
#define ORUCNV_RESULT_NOT_WAVE_OR_AIFF 0xFA000007u  /* not RIFF/WAVE or FORM/AIFF */
#define ORUCNV_RESULT_BAD_FORMAT_CHUNK                                                         \
    0xFA000008u                                  /* no complete fmt chunk; AIFF chunk past end \
                                                  */
#define ORUCNV_RESULT_BAD_AUDIO_DATA 0xFA000009u /* unsupported tag, no data, encoding failed */
#define ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE 0xFA000006u /* not 8 or 16 bits per sample */
#define ORUCNV_RESULT_ADPCM_NEEDS_16BIT 0x5A000000u       /* 8-bit source with ADPCM requested */
#define ORUCNV_RESULT_UNSUPPORTED_CHANNELS 0x5A000002u    /* channel count not 1 or 2 */
#define ORUCNV_RESULT_OUT_OF_MEMORY 0x5A000003u           /* memory ran out during the conversion */
#define ORUCNV_RESULT_RATE_OUT_OF_RANGE 0xFA000005u /* sample rate outside the allowed range */
#define ORUCNV_RESULT_CONVERTER_FAILED 0x5A000100u  /* the converter returned 0x80000000 */
#define ORUCNV_RESULT_CONVERTER_RAISED 0x5A000100u  /* the converter entry raised an exception */
/* The converter returned 0x80000000 + (1 << b), b = 0 ... 7: code 0x5A000101 + b. */
#define ORUCNV_RESULT_CONVERTER_BIT(b) (0x5A000101u + (uint32_t)(b))
/* Any other negative converter result is itself written as the result code. */

/* Return values besides a converter's non-negative result. */
#define ORUCNV_FAILED (-1)
#define ORUCNV_FAILED_CONVERTER_BIT0 (-2) /* only with ORUCNV_RESULT_CONVERTER_BIT(0) */

/*
 * Converts the audio image (a whole RIFF/WAVE or FORM/AIFF file, 8 or 16 bits, mono or
 * stereo) into a Standard MIDI File and hands it to the converter library, which writes the
 * final file. hostValue1 and hostValue2 reach the converter unchanged. Returns the
 * converter's non-negative result on success; on failure writes a result code to *resultCode
 * and returns a negative value. info and resultCode must be valid.
 */
ORUCNV_API int32_t ORUCNV_CALL OruCnv(const uint8_t *image, uint32_t imageSize,
                                      const ContentsInfo *info, uintptr_t hostValue1,
                                      uintptr_t hostValue2, uint32_t *resultCode, uint32_t mode);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus)
#define ORUCNV_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ORUCNV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
ORUCNV_STATIC_ASSERT(sizeof(TextSlot) == 16, "TextSlot is 16 bytes");
ORUCNV_STATIC_ASSERT(offsetof(TextSlot, begin) == 4, "TextSlot.begin at 4");
ORUCNV_STATIC_ASSERT(offsetof(TextSlot, end) == 8, "TextSlot.end at 8");
ORUCNV_STATIC_ASSERT(sizeof(ContentsInfo) == 212, "ContentsInfo is 212 bytes");
ORUCNV_STATIC_ASSERT(offsetof(ContentsInfo, classByte) == 1, "classByte at 1");
ORUCNV_STATIC_ASSERT(offsetof(ContentsInfo, texts) == 4, "texts at 4");
#endif

#endif /* ORUCNV_ORUCNV_H */
