#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// Whether libheif can decode the tiles of every grid image in the file on threads of their own and give
// the same picture as one thread does.
//
// libheif pastes each decoded tile into the canvas at its cell, at the size the tile comes out of its
// decoder, and a cell's place is worked out from the sizes the tiles declare. A tile that comes out larger
// than it declares (its coded data says so, damaged or not) writes into its neighbours' cells, and then the
// order in which the threads finish decides the picture. So the threads are used only when every tile of
// every grid is an HEVC picture whose every sequence parameter set gives at most its declared size, all
// tiles of a grid declare one size, and no tile has a property that changes its size (a rotation, a crop)
// or an alpha image of its own. Anything this cannot read in full counts against the threads.
bool GridTilesPasteApart(const uint8_t* data, std::size_t size);

}  // namespace fenmora
