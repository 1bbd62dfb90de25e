/* A program of someone else's, built against an installed libplinkbox with nothing but its
 * header and `pkg-config --cflags --libs plinkbox`. installed_library.py drives it:
 *   library_client wav DIR CODE...   each code's file as DIR/N.wav, N counting from 0
 *   library_client bad CODE...       each text refused by every call that reads codes
 *   library_client code STATE...     each state's code, one a line
 *   library_client next CODE N       the codes of N sounds one after another from CODE's
 *   library_client threads CODE...   the codes rendered on two threads at once, many times
 *   library_client version           the library's version
 * Exits 0 when every check held; says what failed on standard error otherwise. */
#include <plinkbox.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void fail(const char *what, const char *code) {
  fprintf(stderr, "FAIL %s: %s\n", code, what);
  ++failures;
}

/* The samples plinkbox_sound gives must be the WAV file's data, read back little-endian. */
static void check_sound_is_wav_data(const char *code, const unsigned char *wav) {
  static int16_t samples[PLINKBOX_SAMPLE_COUNT];
  if (plinkbox_sound(code, samples) != PLINKBOX_OK) {
    fail("plinkbox_sound refused a code plinkbox_wav took", code);
    return;
  }
  for (int i = 0; i < PLINKBOX_SAMPLE_COUNT; ++i) {
    const int16_t stored = (int16_t)(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
    if (samples[i] != stored) {
      fail("plinkbox_sound differs from the WAV file's data", code);
      return;
    }
  }
}

static int write_wavs(const char *dir, int count, char **codes) {
  static unsigned char wav[PLINKBOX_WAV_SIZE + 1];
  for (int n = 0; n < count; ++n) {
    const char *code = codes[n];
    if (plinkbox_wav(code, NULL, 0) != PLINKBOX_WAV_SIZE) fail("size asked with NULL", code);
    /* One byte short: the call writes nothing and says what it needs. */
    memset(wav, 0xA5, sizeof wav);
    if (plinkbox_wav(code, wav, PLINKBOX_WAV_SIZE - 1) != PLINKBOX_WAV_SIZE || wav[0] != 0xA5)
      fail("a buffer one byte short was written or misanswered", code);
    if (plinkbox_wav(code, wav, sizeof wav) != PLINKBOX_WAV_SIZE) {
      fail("plinkbox_wav refused it", code);
      continue;
    }
    if (wav[PLINKBOX_WAV_SIZE] != 0xA5) fail("plinkbox_wav wrote past the file", code);
    check_sound_is_wav_data(code, wav);
    char path[4096];
    snprintf(path, sizeof path, "%s/%d.wav", dir, n);
    FILE *file = fopen(path, "wb");
    if (file == NULL || fwrite(wav, 1, PLINKBOX_WAV_SIZE, file) != PLINKBOX_WAV_SIZE ||
        fclose(file) != 0) {
      perror(path);
      return 1;
    }
  }
  return 0;
}

static void check_refused(int count, char **texts) {
  for (int n = 0; n < count; ++n) {
    const char *text = texts[n];
    int16_t samples[4] = {7, 7, 7, 7};
    unsigned char byte = 0xA5;
    uint32_t state = 12345;
    /* plinkbox_sound must not write a sample: only the first four are ours to look at. */
    int16_t *buffer = malloc(sizeof(int16_t) * PLINKBOX_SAMPLE_COUNT);
    memcpy(buffer, samples, sizeof samples);
    if (plinkbox_sound(text, buffer) != PLINKBOX_NOT_A_CODE) fail("plinkbox_sound took it", text);
    if (memcmp(buffer, samples, sizeof samples) != 0) fail("plinkbox_sound wrote samples", text);
    free(buffer);
    if (plinkbox_wav(text, NULL, 0) != 0) fail("plinkbox_wav sized it", text);
    if (plinkbox_wav(text, &byte, 1) != 0 || byte != 0xA5) fail("plinkbox_wav took it", text);
    if (plinkbox_state(text, &state) != PLINKBOX_NOT_A_CODE || state != 12345)
      fail("plinkbox_state took it", text);
    printf("refused '%s'\n", text);
  }
}

/* Two threads render every code over and over; each file must be the one a lone call made. */
struct work {
  int count;
  char **codes;
  unsigned char *expected; /* count files, one after another */
  int wrong;
};

static void *render_all(void *argument) {
  struct work *work = argument;
  unsigned char *wav = malloc(PLINKBOX_WAV_SIZE);
  for (int round = 0; round < 20; ++round) {
    for (int n = 0; n < work->count; ++n) {
      if (plinkbox_wav(work->codes[n], wav, PLINKBOX_WAV_SIZE) != PLINKBOX_WAV_SIZE ||
          memcmp(wav, work->expected + (size_t)n * PLINKBOX_WAV_SIZE, PLINKBOX_WAV_SIZE) != 0)
        ++work->wrong;
    }
  }
  free(wav);
  return NULL;
}

static void check_threads(int count, char **codes) {
  unsigned char *expected = malloc((size_t)count * PLINKBOX_WAV_SIZE);
  for (int n = 0; n < count; ++n)
    plinkbox_wav(codes[n], expected + (size_t)n * PLINKBOX_WAV_SIZE, PLINKBOX_WAV_SIZE);
  struct work works[2];
  pthread_t threads[2];
  for (int t = 0; t < 2; ++t) {
    /* The second thread takes the codes in the other order, so the two are always at
     * different sounds. */
    works[t].count = count;
    works[t].codes = malloc(sizeof(char *) * count);
    works[t].expected = malloc((size_t)count * PLINKBOX_WAV_SIZE);
    for (int n = 0; n < count; ++n) {
      const int from = t == 0 ? n : count - 1 - n;
      works[t].codes[n] = codes[from];
      memcpy(works[t].expected + (size_t)n * PLINKBOX_WAV_SIZE,
             expected + (size_t)from * PLINKBOX_WAV_SIZE, PLINKBOX_WAV_SIZE);
    }
    works[t].wrong = 0;
    pthread_create(&threads[t], NULL, render_all, &works[t]);
  }
  for (int t = 0; t < 2; ++t) {
    pthread_join(threads[t], NULL);
    if (works[t].wrong != 0) fail("a file rendered beside another thread differs", "threads");
    printf("thread %d: %d files, %d wrong\n", t, 20 * count, works[t].wrong);
    free(works[t].codes);
    free(works[t].expected);
  }
  free(expected);
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const char *mode = argv[1];
  if (strcmp(mode, "wav") == 0 && argc >= 3) {
    if (write_wavs(argv[2], argc - 3, argv + 3) != 0) return 1;
  } else if (strcmp(mode, "bad") == 0) {
    check_refused(argc - 2, argv + 2);
  } else if (strcmp(mode, "code") == 0) {
    for (int n = 2; n < argc; ++n) {
      char code[PLINKBOX_CODE_SIZE];
      const uint32_t state = (uint32_t)strtoul(argv[n], NULL, 0);
      uint32_t read = ~state;
      if (plinkbox_code(state, code) != strlen(code)) fail("the length is not the code's", code);
      if (plinkbox_state(code, &read) != PLINKBOX_OK || read != state)
        fail("the code does not read back as its state", code);
      printf("%s\n", code);
    }
  } else if (strcmp(mode, "next") == 0 && argc == 4) {
    uint32_t state = 0;
    if (plinkbox_state(argv[2], &state) != PLINKBOX_OK) fail("not a code", argv[2]);
    for (int n = atoi(argv[3]); n > 0; --n) {
      char code[PLINKBOX_CODE_SIZE];
      plinkbox_code(state, code);
      printf("%s\n", code);
      state = plinkbox_next(state);
    }
  } else if (strcmp(mode, "threads") == 0) {
    check_threads(argc - 2, argv + 2);
  } else if (strcmp(mode, "version") == 0) {
    printf("%s\n", plinkbox_version());
  } else {
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
