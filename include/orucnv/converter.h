/*
 * The converter plug-in contract.
 *
 * A converter plug-in is a shared library exporting
 *
 *     int32_t CnvTo(ConvertRequest *request, int32_t size);   (cdecl)
 *
 * orucnv loads it by its bare file name ("CnvTIQ5PLIX.DLL") and calls CnvTo once per
 * conversion with a filled request and size == sizeof(ConvertRequest) (20 on 32-bit builds).
 * The entry returns 0 or more on success and a negative value on failure, preferably one of
 * the CNV_FAILURE values below, which orucnv maps to its result codes. The entry neither keeps
 * nor releases the image and leaves request->midiImage as it found it.
 */
#ifndef ORUCNV_CONVERTER_H
#define ORUCNV_CONVERTER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define CNV_CALL __cdecl
#define CNV_EXPORT __declspec(dllexport)
#else
#define CNV_CALL
#define CNV_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ConvertRequest {
    uint32_t firstWord;       /* always 0 */
    const uint8_t *midiImage; /* the Standard MIDI File image */
    uint32_t midiImageSize;   /* its size in bytes */
    uintptr_t hostValue1;     /* argument 4 of OruCnv, unchanged */
    uintptr_t hostValue2;     /* argument 5 of OruCnv, unchanged */
} ConvertRequest;

typedef int32_t(CNV_CALL *CnvToFunction)(ConvertRequest *request, int32_t size);

/* The library file and entry name orucnv uses. */
#define CNV_LIBRARY_NAME "CnvTIQ5PLIX.DLL"
#define CNV_ENTRY_TO "CnvTo"
#define CNV_ENTRY_FROM "CnvFrom"

/* Failure values: 0x80000000 alone or plus one bit. orucnv maps 0x80000000 to result code
 * 0x5A000100 and 0x80000000 + (1 << b) to 0x5A000101 + b; 0x80000001 also makes OruCnv
 * return -2 instead of -1. */
#define CNV_FAILURE 0x80000000u                 /* unspecified failure */
#define CNV_FAILURE_BAD_ARGUMENTS 0x80000001u   /* null request, wrong size, reserved value set */
#define CNV_FAILURE_MALFORMED_IMAGE 0x80000002u /* not a well-formed Standard MIDI File */
#define CNV_FAILURE_OUTPUT_NOT_WRITABLE 0x80000004u /* the output file cannot be created */
#define CNV_FAILURE_WRITE_FAILED 0x80000008u        /* writing or renaming the output failed */
#define CNV_FAILURE_OUT_OF_MEMORY 0x80000010u       /* the converter ran out of memory */
#define CNV_FAILURE_INTERNAL 0x80000020u            /* the converter failed for another reason */

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Layout checks; before C11 an array of negative size stands in for a static assertion. */
#if defined(__cplusplus)
#define CNV_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CNV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define CNV_STATIC_ASSERT_NAME2(line) CnvLayoutCheck##line
#define CNV_STATIC_ASSERT_NAME(line) CNV_STATIC_ASSERT_NAME2(line)
#define CNV_STATIC_ASSERT(c, m) typedef char CNV_STATIC_ASSERT_NAME(__LINE__)[(c) ? 1 : -1]
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
CNV_STATIC_ASSERT(sizeof(ConvertRequest) == 20, "ConvertRequest is 20 bytes");
CNV_STATIC_ASSERT(offsetof(ConvertRequest, midiImage) == 4, "midiImage at 4");
CNV_STATIC_ASSERT(offsetof(ConvertRequest, midiImageSize) == 8, "midiImageSize at 8");
CNV_STATIC_ASSERT(offsetof(ConvertRequest, hostValue1) == 12, "hostValue1 at 12");
CNV_STATIC_ASSERT(offsetof(ConvertRequest, hostValue2) == 16, "hostValue2 at 16");
#endif

#endif /* ORUCNV_CONVERTER_H */
