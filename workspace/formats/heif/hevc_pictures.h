#pragma once

namespace fenmora {

// libde265, libheif's HEVC decoder, leaves the blocks of a picture it never reaches (those past the end of a
// tile whose coded data is cut, which it takes without a word) as the memory of the picture held when it
// was allocated: fresh heap memory, different from run to run. This makes libde265 allocate each picture's
// memory filled with mid gray, so a damaged tile decodes to the same picture on every run. A whole tile
// writes every pixel, and decodes as before.
// libde265 allocates a picture's planes through the functions of its default allocation table (the one
// de265_get_default_image_allocation_functions gives, which each decoder and picture copies when it is made);
// the table is given this program's functions, which allocate the same planes and fill them.
// Called before each HEIF decode; the first call loads libde265 (libheif's own copy of it) and changes the
// table, before any decoder is made. Without libde265 (a libheif that decodes HEVC otherwise) it does
// nothing.
void FillNewHevcPictures();

}  // namespace fenmora
