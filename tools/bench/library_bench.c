/* Times libplinkbox: the WAV files of COUNT codes (1000 unless given) made one after another,
 * as a game making its sounds at start-up would. Built and run by tools/bench-library.sh. */
#include <plinkbox.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv) {
  const int count = argc > 1 ? atoi(argv[1]) : 1000;
  static unsigned char wav[PLINKBOX_WAV_SIZE];
  char code[PLINKBOX_CODE_SIZE];
  unsigned checksum = 0;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  uint32_t state = 12345;
  for (int n = 0; n < count; ++n) {
    plinkbox_code(state, code);
    if (plinkbox_wav(code, wav, sizeof wav) != PLINKBOX_WAV_SIZE) return 1;
    checksum += wav[1000];
    state = state * 2654435761u + 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  printf("C:    %d codes in %.0f ms (%.3f ms a code; checksum %u)\n", count, ms, ms / count,
         checksum);
  return 0;
}
