// Where the panel's pictures are in the resource system.
#pragma once

#include <QString>

#include <array>

namespace tovrig::res {

// The resource ids of all pictures.
inline constexpr std::array<int, 34> kPictureIds = {
    128, 129, 130, 131, 132, 136, 137, 138, 143, 144, 145, 149, 150, 151, 152, 153, 154,
    155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 170, 171, 172, 173, 174, 175};

// ":/res/<id>.png", the resource path of the picture with resource id `id`.
QString PicturePath(int id);

}  // namespace tovrig::res
