/* The bare full decodes the PNG and WebP rows of scripts/bench.sh hold the whole job to, timed as a whole
 * process: libspng's decode of a PNG to 8-bit RGB, or libwebp's decode of a WebP to 8-bit RGB, into a buffer
 * of the picture's size, and nothing else.
 *
 *   png_webp_bare_decode png|webp FILE      exit status 0 when the picture decoded */
#include <spng.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webp/decode.h>

static unsigned char* ReadAll(const char* name, size_t* size) {
  FILE* in = fopen(name, "rb");
  if (!in) return NULL;
  fseek(in, 0, SEEK_END);
  *size = (size_t)ftell(in);
  fseek(in, 0, SEEK_SET);
  unsigned char* data = malloc(*size ? *size : 1);
  if (data && fread(data, 1, *size, in) != *size) {
    free(data);
    data = NULL;
  }
  fclose(in);
  return data;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s png|webp FILE\n", argv[0]);
    return 2;
  }
  size_t size = 0;
  unsigned char* data = ReadAll(argv[2], &size);
  if (!data) return 1;
  int status = 1;
  if (strcmp(argv[1], "png") == 0) {
    spng_ctx* context = spng_ctx_new(0);
    size_t length = 0;
    if (spng_set_png_buffer(context, data, size) == 0 &&
        spng_decoded_image_size(context, SPNG_FMT_RGB8, &length) == 0) {
      unsigned char* rgb = malloc(length);
      if (rgb && spng_decode_image(context, rgb, length, SPNG_FMT_RGB8, 0) == 0) status = 0;
      free(rgb);
    }
    spng_ctx_free(context);
  } else {
    int width = 0, height = 0;
    if (WebPGetInfo(data, size, &width, &height)) {
      const size_t length = (size_t)width * (size_t)height * 3;
      unsigned char* rgb = malloc(length);
      if (rgb && WebPDecodeRGBInto(data, size, rgb, length, width * 3)) status = 0;
      free(rgb);
    }
  }
  free(data);
  return status;
}
