/*
 * orucnv: turns a WAVE or AIFF sound held in memory into a device music file.
 *
 * One exported function, OruCnv. On 32-bit Windows it is exported undecorated with the cdecl
 * convention and every record below has a fixed byte layout; on 64-bit builds the same
 * declarations are used with their natural layout.
 *
 * Calls are independent: a call runs the whole conversion on the caller's thread, keeps
 * nothing afterwards and shares no mutable state with other calls, so several threads may
 * call OruCnv at the same time. The header is C (C89 and later) and C++.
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
 * There is no terminator. A null begin is an empty text whatever end holds, and so is a
 * reversed range (end before begin): nothing of it is read. Only the first 256 bytes of a
 * text are ever read. */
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

/*
 * How the texts are stored. Each non-empty text becomes one entry of the contents data block
 * under its slot's tag, in slot order; an empty text gets no entry.
 * - A null begin, or an end that is not after begin (a reversed range), is an empty text.
 * - A text of more than 256 bytes is cut to its first 256 bytes, in every slot alike.
 * - With code type 0x23 (ORUCNV_CODE_TYPE_UTF8) each text is converted to UTF-8 from the
 *   character set of the process: the ANSI code page on Windows, elsewhere the character set
 *   of the current locale (LC_CTYPE; call setlocale(LC_CTYPE, "") to use the user's). A
 *   locale whose character set is plain ASCII (the "C" locale) is taken as UTF-8. When the
 *   cut splits a character, that character is dropped. A text that cannot be converted is
 *   stored empty: its tag with length 0, and the call still succeeds. Other code types store
 *   the bytes as they are.
 */

/*
 * The longest sound the library takes. It reads the image through signed 32-bit positions, so
 * an image of more than ORUCNV_LARGEST_IMAGE bytes is refused (ORUCNV_RESULT_BAD_AUDIO_DATA);
 * the stream it encodes is smaller than the image. The note off ends the stream after its
 * duration in ticks, ORUCNV_TICKS_PER_SECOND of them a second, a delta time that a four-byte
 * variable-length quantity holds: at most ORUCNV_LARGEST_TICKS (77 hours 40 minutes).
 */
#define ORUCNV_LARGEST_IMAGE 0x7FFFFFFFu
#define ORUCNV_LARGEST_STREAM_BYTES 0x7FFFFFFFu
#define ORUCNV_TICKS_PER_SECOND 960u
#define ORUCNV_LARGEST_TICKS 0x0FFFFFFFu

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

/*
 * Result codes, written to *resultCode when a call fails (never on success).
 * Two pairs of names share a value: CONVERTER_NOT_CALLED is an alias of CONVERTER_MISSING and
 * CONVERTER_RAISED one of CONVERTER_FAILED. A switch over result codes names only the first
 * of each pair (naming both would repeat a case value).
 */
/* The converter library or its entry was not found, or the entry could not be called. */
#define ORUCNV_RESULT_CONVERTER_MISSING 0x5A000001u
#define ORUCNV_RESULT_CONVERTER_NOT_CALLED ORUCNV_RESULT_CONVERTER_MISSING
/* The code type is not 0, 1, 2 or 0x23, or the class byte is below 0xF8. */
#define ORUCNV_RESULT_BAD_CONTENTS_INFO 0xFAF00000u
/* The mode byte is not 0x00, 0x50 or 0x51. */
#define ORUCNV_RESULT_BAD_MODE 0xFAF00002u
/* The image is neither RIFF/WAVE nor FORM/AIFF. */
#define ORUCNV_RESULT_NOT_WAVE_OR_AIFF 0xFA000007u
/* No complete WAVE format chunk, or an AIFF chunk reaches past the end of the image. */
#define ORUCNV_RESULT_BAD_FORMAT_CHUNK 0xFA000008u
/* Unsupported WAVE format tag, no sample data, or the sound could not be loaded. */
#define ORUCNV_RESULT_BAD_AUDIO_DATA 0xFA000009u
/* A sample size other than 8 or 16 bits. */
#define ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE 0xFA000006u
/* An 8-bit sound with 4-bit ADPCM requested. */
#define ORUCNV_RESULT_ADPCM_NEEDS_16BIT 0x5A000000u
/* A channel count other than 1 or 2. */
#define ORUCNV_RESULT_UNSUPPORTED_CHANNELS 0x5A000002u
/* Memory ran out during the conversion (everything of the call was released). */
#define ORUCNV_RESULT_OUT_OF_MEMORY 0x5A000003u
/* The sample rate lies outside the range for the encoding and channel count. */
#define ORUCNV_RESULT_RATE_OUT_OF_RANGE 0xFA000005u
/* The converter returned 0x80000000, or its entry raised an exception. */
#define ORUCNV_RESULT_CONVERTER_FAILED 0x5A000100u
#define ORUCNV_RESULT_CONVERTER_RAISED ORUCNV_RESULT_CONVERTER_FAILED
/* The converter returned 0x80000000 + (1 << b), b = 0 ... 7: code 0x5A000101 + b. */
#define ORUCNV_RESULT_CONVERTER_BIT(b) (0x5A000101u + (uint32_t)(b))
/* Any other negative converter result is itself written as the result code. */

/* Return values besides a converter's non-negative result. */
#define ORUCNV_FAILED (-1)
#define ORUCNV_FAILED_CONVERTER_BIT0 (-2) /* only with ORUCNV_RESULT_CONVERTER_BIT(0) */

/*
 * Converts the audio image (a whole RIFF/WAVE or FORM/AIFF file, 8 or 16 bits, mono or
 * stereo) into a Standard MIDI File and hands it to the converter library, which writes the
 * final file. hostValue1 and hostValue2 reach the converter unchanged. For the reference
 * converter CnvTIQ5PLIX.DLL, hostValue1 is the address of the NUL-terminated name of the
 * output file (0: only check the image) and hostValue2 is 0; it returns the number of bytes
 * written. OruCnv returns the converter's non-negative result on success and leaves
 * *resultCode as it was; on failure it writes a result code to *resultCode and returns
 * ORUCNV_FAILED, or ORUCNV_FAILED_CONVERTER_BIT0 with ORUCNV_RESULT_CONVERTER_BIT(0). info and
 * resultCode must be valid; the image and the texts are only read.
 */
ORUCNV_API int32_t ORUCNV_CALL OruCnv(const uint8_t *image, uint32_t imageSize,
                                      const ContentsInfo *info, uintptr_t hostValue1,
                                      uintptr_t hostValue2, uint32_t *resultCode, uint32_t mode);

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define ORUCNV_INLINE static inline
#elif defined(__GNUC__)
#define ORUCNV_INLINE static __inline__
#elif defined(_MSC_VER)
#define ORUCNV_INLINE static __inline
#else
#define ORUCNV_INLINE static
#endif

/*
 * The meaning of a result code in English, as the orucnv command prints it: a constant text,
 * never null. A code without a name above is a converter's own negative result passed on
 * unchanged, and its text says so.
 */
ORUCNV_INLINE const char *OruCnvResultText(uint32_t code) {
    switch (code) {
        case ORUCNV_RESULT_CONVERTER_MISSING:
            return "the converter library \"CnvTIQ5PLIX.DLL\" or its entry \"CnvTo\" was not found";
        case ORUCNV_RESULT_BAD_CONTENTS_INFO:
            return "code type not 0, 1, 2 or 0x23, or class byte below 0xF8";
        case ORUCNV_RESULT_BAD_MODE:
            return "mode byte not 0x00, 0x50 or 0x51";
        case ORUCNV_RESULT_NOT_WAVE_OR_AIFF:
            return "the input is not a RIFF/WAVE or FORM/AIFF sound";
        case ORUCNV_RESULT_BAD_FORMAT_CHUNK:
            return "no complete WAVE format chunk, or an AIFF chunk reaches past the end";
        case ORUCNV_RESULT_BAD_AUDIO_DATA:
            return "unsupported WAVE format, no sample data, or the sound could not be encoded";
        case ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE:
            return "samples are neither 8 nor 16 bits";
        case ORUCNV_RESULT_ADPCM_NEEDS_16BIT:
            return "4-bit ADPCM needs a 16-bit input";
        case ORUCNV_RESULT_UNSUPPORTED_CHANNELS:
            return "the input is neither mono nor stereo";
        case ORUCNV_RESULT_OUT_OF_MEMORY:
            return "memory ran out during the conversion";
        case ORUCNV_RESULT_RATE_OUT_OF_RANGE:
            return "sample rate outside the range for the encoding and channel count: ADPCM "
                   "4000-24000 Hz mono, 4000-12000 Hz stereo; 8-bit PCM 4000-12000 Hz mono, "
                   "4000-6000 Hz stereo";
        case ORUCNV_RESULT_CONVERTER_FAILED:
            return "the converter failed";
        case ORUCNV_RESULT_CONVERTER_BIT(0):
            return "the converter refused its arguments";
        case ORUCNV_RESULT_CONVERTER_BIT(1):
            return "the converter found the MIDI image malformed";
        case ORUCNV_RESULT_CONVERTER_BIT(2):
            return "the converter cannot create the output file (is its folder there and "
                   "writable?)";
        case ORUCNV_RESULT_CONVERTER_BIT(3):
            return "writing the output file failed";
        case ORUCNV_RESULT_CONVERTER_BIT(4):
            return "the converter ran out of memory";
        case ORUCNV_RESULT_CONVERTER_BIT(5):
            return "the converter failed for another reason";
        case ORUCNV_RESULT_CONVERTER_BIT(6):
        case ORUCNV_RESULT_CONVERTER_BIT(7):
            return "the converter reported a failure of its own";
        default:
            return "a failure value of the converter, passed on unchanged";
    }
}

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Layout checks; before C11 an array of negative size stands in for a static assertion. */
#if defined(__cplusplus)
#define ORUCNV_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ORUCNV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define ORUCNV_STATIC_ASSERT_NAME2(line) OruCnvLayoutCheck##line
#define ORUCNV_STATIC_ASSERT_NAME(line) ORUCNV_STATIC_ASSERT_NAME2(line)
#define ORUCNV_STATIC_ASSERT(c, m) typedef char ORUCNV_STATIC_ASSERT_NAME(__LINE__)[(c) ? 1 : -1]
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
