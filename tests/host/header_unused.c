/* A second unit that includes the headers and calls nothing of them: the inline function may
 * be defined in every unit of a program, and an unused one draws no warning. */
#include "orucnv/converter.h"
#include "orucnv/orucnv.h"

int UnusedHeaderUnit(void);

int UnusedHeaderUnit(void) {
    return sizeof(ContentsInfo) >= sizeof(TextSlot) * ORUCNV_TEXT_SLOT_COUNT ? 0 : 1;
}
