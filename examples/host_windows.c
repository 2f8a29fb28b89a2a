/* host_windows.c: converts a sound file into a device file with OruCnv.dll.
 * usage: host INPUT.wav OUTPUT.mid (with OruCnv.dll and CnvTIQ5PLIX.DLL beside host.exe) */
#include <orucnv/orucnv.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: host INPUT.wav OUTPUT.mid\n");
        return 2;
    }
    FILE *file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    rewind(file);
    uint8_t *sound = malloc(size > 0 ? (size_t)size : 1);
    if (!sound || size <= 0 || fread(sound, 1, (size_t)size, file) != (size_t)size) {
        fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    fclose(file);

    static const char title[] = "Morning bell";
    ContentsInfo info = {0};
    info.codeType = ORUCNV_CODE_TYPE_UTF8; /* texts converted from the ANSI code page */
    info.classByte = ORUCNV_CLASS_BYTE_MIN;
    info.texts[ORUCNV_SLOT_ST].begin = (const uint8_t *)title;
    info.texts[ORUCNV_SLOT_ST].end = (const uint8_t *)title + sizeof title - 1;

    /* The reference converter writes the file whose name hostValue1 points to. */
    uint32_t code = 0;
    int32_t written =
        OruCnv(sound, (uint32_t)size, &info, (uintptr_t)argv[2], 0, &code, ORUCNV_MODE_ADPCM4);
    free(sound);
    if (written < 0) {
        fprintf(stderr, "conversion failed: 0x%08X (%s)\n", (unsigned)code, OruCnvResultText(code));
        return 1;
    }
    printf("%s: %ld bytes\n", argv[2], (long)written);
    return 0;
}
