/* libplinkbox: Plinkbox's sounds from their codes, the very bytes the program saves.
 *
 * A sound is one second of 16-bit mono PCM at 44100 Hz, made wholly from one 32-bit state of
 * Plinkbox's random source; its code is the nine-character text that names that state (for
 * example "a1w5wnz36"). The same code makes the same samples, bit for bit, here, in the
 * program on Linux and on Windows, and on its page.
 *
 * Every call is pure: it reads only its arguments and writes only where its arguments point,
 * keeps nothing between calls and may be made on any number of threads at once. No call
 * blocks, opens a file or a device, or prints.
 *
 * Reading codes: case does not matter, nor spaces around the code, and "i", "l" and "o" are
 * read as the "1" and "0" they pass for, as the program reads them. Any other text is not a
 * code: one character mistyped or two swapped are caught by the code's check character.
 */
#ifndef PLINKBOX_H
#define PLINKBOX_H

#include <stddef.h>
#include <stdint.h>

/* Built as a DLL on Windows: users of the import library import the calls; PLINKBOX_STATIC
 * says a program links a static copy instead. */
#if defined(_WIN32) && !defined(PLINKBOX_STATIC)
#ifdef PLINKBOX_BUILDING
#define PLINKBOX_API __declspec(dllexport)
#else
#define PLINKBOX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PLINKBOX_API __attribute__((visibility("default")))
#else
#define PLINKBOX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PLINKBOX_SAMPLE_RATE 44100  /* samples per second */
#define PLINKBOX_SAMPLE_COUNT 44100 /* samples in a sound: one second */
#define PLINKBOX_WAV_SIZE 88244     /* bytes of a sound's WAV file: a 44-byte header, the data */
#define PLINKBOX_CODE_SIZE 16       /* room for any code and its terminating NUL */

/* The errors the calls that return an int answer with; 0 is success. */
enum plinkbox_error {
  PLINKBOX_OK = 0,
  PLINKBOX_NOT_A_CODE = -1,   /* the text is not the code of a sound */
  PLINKBOX_OUT_OF_MEMORY = -2 /* the call's working memory (about 350 KB) could not be had */
};

/* Writes the sound `code` names into `samples`: PLINKBOX_SAMPLE_COUNT samples exactly as its
 * WAV file holds them (native byte order here). Returns PLINKBOX_OK, or a negative
 * plinkbox_error, with `samples` untouched. */
PLINKBOX_API int plinkbox_sound(const char *code, int16_t samples[PLINKBOX_SAMPLE_COUNT]);

/* Writes the WAV file Plinkbox saves for `code` (PLINKBOX_WAV_SIZE bytes) into `out`, which
 * holds `size` bytes, and returns the bytes it needs. With `out` NULL, or `size` too small,
 * writes nothing and still returns the bytes needed. Returns 0, writing nothing, for a text
 * that is not a code (or when its working memory could not be had). */
PLINKBOX_API size_t plinkbox_wav(const char *code, unsigned char *out, size_t size);

/* Writes the code of the sound made from `state` into `out`, terminated by a NUL, and returns
 * its length (9 for today's codes). Every 32-bit state is a sound: a seed of the caller's own
 * (a clock, a hash of a name) makes a code this way. */
PLINKBOX_API size_t plinkbox_code(uint32_t state, char out[PLINKBOX_CODE_SIZE]);

/* Reads `code` into the state it names, stored in `*state`. Returns PLINKBOX_OK, or
 * PLINKBOX_NOT_A_CODE with `*state` untouched. */
PLINKBOX_API int plinkbox_state(const char *code, uint32_t *state);

/* The state of the sound that follows the one made from `state`, as the program's Next! makes
 * them one after another: plinkbox_code(plinkbox_next(s)) is the sound after s's. */
PLINKBOX_API uint32_t plinkbox_next(uint32_t state);

/* The library's version, for example "1.0.0": the program's version it makes the sounds of. */
PLINKBOX_API const char *plinkbox_version(void);

#ifdef __cplusplus
}
#endif

#endif /* PLINKBOX_H */
