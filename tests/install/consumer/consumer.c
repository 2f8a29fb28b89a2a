/* A host program built against the installed orucnv, the way a host developer builds one:
 * converts a WAVE file with the installed reference converter and checks what it wrote.
 * Usage: consumer INPUT.wav OUTPUT.mid. Exit status 0 when every check holds. */
#include <orucnv/orucnv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void Check(int condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "consumer: FAILED: %s\n", what);
        ++failures;
    }
}

/* The whole file, or NULL; its size in *size. */
static uint8_t *ReadFile(const char *path, long *size) {
    FILE *file = fopen(path, "rb");
    uint8_t *bytes = NULL;
    *size = 0;
    if (file == NULL) {
        return NULL;
    }
    if (fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) > 0 &&
        fseek(file, 0, SEEK_SET) == 0) {
        bytes = (uint8_t *)malloc((size_t)*size);
        if (bytes != NULL && fread(bytes, 1, (size_t)*size, file) != (size_t)*size) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(file);
    return bytes;
}

int main(int argc, char **argv) {
    static const uint8_t title[] = "Installed";
    ContentsInfo info;
    uint32_t code = 0;
    long waveSize = 0;
    long midiSize = 0;
    uint8_t *wave;
    uint8_t *midi;
    int32_t result;

    if (argc != 3) {
        fprintf(stderr, "usage: consumer INPUT.wav OUTPUT.mid\n");
        return 2;
    }
    wave = ReadFile(argv[1], &waveSize);
    Check(wave != NULL, "the input is read");
    if (wave == NULL) {
        return 1;
    }
    memset(&info, 0, sizeof info);
    info.codeType = ORUCNV_CODE_TYPE_0;
    info.classByte = ORUCNV_CLASS_BYTE_MIN;
    info.texts[ORUCNV_SLOT_ST].begin = title;
    info.texts[ORUCNV_SLOT_ST].end = title + sizeof title - 1;

    /* The reference converter writes the file named by hostValue1. */
    result =
        OruCnv(wave, (uint32_t)waveSize, &info, (uintptr_t)argv[2], 0, &code, ORUCNV_MODE_ADPCM4);
    if (result < 0) {
        fprintf(stderr, "consumer: 0x%08X (%s)\n", (unsigned)code, OruCnvResultText(code));
    }
    Check(result > 0, "the conversion succeeds");
    midi = ReadFile(argv[2], &midiSize);
    Check(midi != NULL && midiSize == result, "the converter wrote as many bytes as it returned");
    Check(midi != NULL && midiSize > 22 && memcmp(midi, "MThd\0\0\0\x0e\0\0\0\x01", 12) == 0,
          "the file is a format-0 device file of one track (header length field 14)");

    code = 0;
    result = OruCnv(wave, (uint32_t)waveSize, &info, 0, 0, &code, 0x00005200u);
    Check(result == ORUCNV_FAILED && code == ORUCNV_RESULT_BAD_MODE, "a bad mode byte is refused");
    Check(strstr(OruCnvResultText(code), "mode byte") != NULL, "the header names the refusal");

    free(midi);
    free(wave);
    printf("consumer of orucnv %d.%d.%d: %d failed\n", ORUCNV_VERSION_MAJOR, ORUCNV_VERSION_MINOR,
           ORUCNV_VERSION_PATCH, failures);
    return failures == 0 ? 0 : 1;
}
