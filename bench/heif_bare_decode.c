/* libheif's bare full decode of a HEIF file's primary image to 8-bit interleaved RGB, with its default
 * options and tile threads, and nothing else: the floor the whole job of a HEIF photo is held to, timed as a
 * whole process by scripts/bench.sh.
 *
 *   heif_bare_decode FILE          exit status 0 when the photo decoded */
#include <libheif/heif.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  struct heif_context* context = heif_context_alloc();
  struct heif_image_handle* handle = NULL;
  struct heif_image* image = NULL;
  int status = 1;
  if (heif_context_read_from_file(context, argv[1], NULL).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, NULL).code ==
          heif_error_Ok) {
    status = 0;
  }
  heif_image_release(image);
  heif_image_handle_release(handle);
  heif_context_free(context);
  return status;
}
