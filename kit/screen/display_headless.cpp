// The headless back end: no window and no keyboard. The frame buffer is only
// seen through snapshots and the transcript; keys come from the key script.
#include "kit/screen/display.h"

int HeadlessOpen(std::string* error) {
  (void)error;
  return 0;
}

void HeadlessClose() {}
