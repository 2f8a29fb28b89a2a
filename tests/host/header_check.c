/* The public headers compile in the language this file is built as (C89, C99, C11 or C++),
 * with every warning an error, and OruCnvResultText gives each named result code its own
 * meaning. Exit status 0 when every check holds. */
#include <stdio.h>
#include <string.h>

#include "orucnv/converter.h"
#include "orucnv/orucnv.h"

#if !defined(ORUCNV_VERSION_MAJOR) || !defined(ORUCNV_VERSION_MINOR) || \
    !defined(ORUCNV_VERSION_PATCH) || ORUCNV_VERSION_MAJOR < 1
#error "the header names its version in numbers the preprocessor can compare"
#endif

/* The words of a result code's meaning that tell it from every other. */
typedef struct NamedCode {
    uint32_t code;
    const char *words;
} NamedCode;

/* The code the core writes for a converter failure value 0x80000000 + (1 << b). */
static uint32_t CodeOfConverterFailure(uint32_t failure) {
    uint32_t bit = 0;
    while (bit < 8 && failure != (CNV_FAILURE | (1u << bit))) {
        ++bit;
    }
    return ORUCNV_RESULT_CONVERTER_BIT(bit);
}

int UnusedHeaderUnit(void);

int main(void) {
    const NamedCode named[] = {
        {ORUCNV_RESULT_CONVERTER_MISSING, "\"CnvTIQ5PLIX.DLL\" or its entry \"CnvTo\""},
        {ORUCNV_RESULT_CONVERTER_NOT_CALLED, "\"CnvTIQ5PLIX.DLL\" or its entry \"CnvTo\""},
        {ORUCNV_RESULT_BAD_CONTENTS_INFO, "class byte below 0xF8"},
        {ORUCNV_RESULT_BAD_MODE, "mode byte not 0x00, 0x50 or 0x51"},
        {ORUCNV_RESULT_NOT_WAVE_OR_AIFF, "not a RIFF/WAVE or FORM/AIFF"},
        {ORUCNV_RESULT_BAD_FORMAT_CHUNK, "no complete WAVE format chunk"},
        {ORUCNV_RESULT_BAD_AUDIO_DATA, "no sample data"},
        {ORUCNV_RESULT_UNSUPPORTED_SAMPLE_SIZE, "neither 8 nor 16 bits"},
        {ORUCNV_RESULT_ADPCM_NEEDS_16BIT, "ADPCM needs a 16-bit input"},
        {ORUCNV_RESULT_UNSUPPORTED_CHANNELS, "neither mono nor stereo"},
        {ORUCNV_RESULT_OUT_OF_MEMORY, "memory ran out during the conversion"},
        {ORUCNV_RESULT_RATE_OUT_OF_RANGE, "ADPCM 4000-24000 Hz mono, 4000-12000 Hz stereo"},
        {ORUCNV_RESULT_CONVERTER_FAILED, "the converter failed"},
        {ORUCNV_RESULT_CONVERTER_RAISED, "the converter failed"},
        {ORUCNV_RESULT_CONVERTER_BIT(0), "refused its arguments"},
        {ORUCNV_RESULT_CONVERTER_BIT(6), "a failure of its own"},
        {ORUCNV_RESULT_CONVERTER_BIT(7), "a failure of its own"}};
    /* The converter's failure values, by the code the core writes for each. */
    const NamedCode converterFailures[] = {
        {CNV_FAILURE_BAD_ARGUMENTS, "refused its arguments"},
        {CNV_FAILURE_MALFORMED_IMAGE, "MIDI image malformed"},
        {CNV_FAILURE_OUTPUT_NOT_WRITABLE, "cannot create the output"},
        {CNV_FAILURE_WRITE_FAILED, "writing the output file failed"},
        {CNV_FAILURE_OUT_OF_MEMORY, "converter ran out of memory"},
        {CNV_FAILURE_INTERNAL, "failed for another reason"}};
    /* Converter results passed on as they are, and values next to the named ones. */
    const uint32_t unnamed[] = {0x80000003u, 0x80000040u | 0x1u, 0xFFFFFFFFu, 0x00000000u,
                                0x5A000004u, 0x5A0000FFu,        0x5A000109u, 0xFAF00001u};
    const char *passedOn = "a failure value of the converter, passed on unchanged";
    size_t i;
    int failures = 0;

    for (i = 0; i < sizeof named / sizeof named[0]; ++i) {
        const char *text = OruCnvResultText(named[i].code);
        if (text == NULL || strstr(text, named[i].words) == NULL || strcmp(text, passedOn) == 0) {
            fprintf(stderr, "header: FAILED: 0x%08X means \"%s\", expected words \"%s\"\n",
                    (unsigned)named[i].code, text ? text : "(null)", named[i].words);
            ++failures;
        }
    }
    for (i = 0; i < sizeof converterFailures / sizeof converterFailures[0]; ++i) {
        const uint32_t code = CodeOfConverterFailure(converterFailures[i].code);
        const char *text = OruCnvResultText(code);
        if (text == NULL || strstr(text, converterFailures[i].words) == NULL) {
            fprintf(stderr, "header: FAILED: converter failure 0x%08X (code 0x%08X) means \"%s\"\n",
                    (unsigned)converterFailures[i].code, (unsigned)code, text ? text : "(null)");
            ++failures;
        }
    }
    for (i = 0; i < sizeof unnamed / sizeof unnamed[0]; ++i) {
        const char *text = OruCnvResultText(unnamed[i]);
        if (text == NULL || strcmp(text, passedOn) != 0) {
            fprintf(stderr, "header: FAILED: unnamed 0x%08X means \"%s\"\n", (unsigned)unnamed[i],
                    text ? text : "(null)");
            ++failures;
        }
    }
    if (UnusedHeaderUnit() != 0) {
        ++failures;
    }
    printf("header: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
