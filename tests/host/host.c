/* A host application as any other would be: it loads the core library at run time, finds
 * OruCnv by its plain name and calls it with the library's public records. Built without
 * linking the core, in plain C. Exit status 0 when every check holds. */
#include <stdio.h>
#include <string.h>

#include "host_loader.h"
#include "orucnv/orucnv.h"

typedef int32_t(ORUCNV_CALL *OruCnvFunction)(const uint8_t *, uint32_t, const ContentsInfo *,
                                             uintptr_t, uintptr_t, uint32_t *, uint32_t);

static int failures = 0;

static void Check(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "host: FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    void *library = HostLoad();
    Check(library != NULL, "the core library loads by its file name");
    if (library == NULL) {
        return 1;
    }
    OruCnvFunction convert = (OruCnvFunction)HostFind(library, "OruCnv");
    Check(convert != NULL, "OruCnv is exported under its plain name");
    if (convert == NULL) {
        return 1;
    }

    /* A RIFF/WAVE of four 16-bit mono samples at 8000 Hz. */
    static const uint8_t wave[] = {
        'R', 'I', 'F', 'F', 44, 0, 0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ', 16, 0,
        0,   0,   1,   0,   1,  0, 0x40, 0x1F, 0,    0,    0x80, 0x3E, 0,    0,    2,    0,   16, 0,
        'd', 'a', 't', 'a', 8,  0, 0,    0,    0x10, 0x27, 0xF0, 0xD8, 0x00, 0x00, 0x88, 0x13};
    static const uint8_t noChunks[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    static const uint8_t title[] = {'H', 'o', 's', 't'};
    ContentsInfo info;
    memset(&info, 0, sizeof info);
    info.codeType = 0;
    info.classByte = 0xF8;
    info.texts[ORUCNV_SLOT_ST].begin = title;
    info.texts[ORUCNV_SLOT_ST].end = title + sizeof title;

    uint32_t code = 0x12345678u;
    int32_t result = convert(wave, sizeof wave, &info, 0, 0, &code, ORUCNV_MODE_ADPCM4);
    Check(result >= 0 && code == 0x12345678u, "a small WAVE converts, the code left untouched");

    code = 0x12345678u;
    result = convert(wave, sizeof wave, &info, 0, 0, &code, 0x00005200u);
    Check(result == -1 && code == ORUCNV_RESULT_BAD_MODE, "a bad mode byte is refused");

    code = 0x12345678u;
    info.classByte = 0xF7;
    result = convert(wave, sizeof wave, &info, 0, 0, &code, ORUCNV_MODE_ADPCM4);
    Check(result == -1 && code == ORUCNV_RESULT_BAD_CONTENTS_INFO, "a low class byte is refused");

    code = 0x12345678u;
    info.classByte = 0xF8;
    result = convert(noChunks, sizeof noChunks, &info, 0, 0, &code, ORUCNV_MODE_ADPCM4);
    Check(result == -1 && code == ORUCNV_RESULT_BAD_FORMAT_CHUNK,
          "a WAVE without chunks is refused");

    Check(HostFree(library), "the core library is freed");
    printf("host: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
