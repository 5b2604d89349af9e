#pragma once
// Makes the demo catalogue's pictures on request: a PNG whose size follows the kind of picture
// and whose colours follow its path, so every game has its own icon without binary assets.
#include <string>

class PictureMaker
{
public:
    // PNG bytes for a picture path such as /icons/2001.png; empty for a path that names none.
    static std::string png(const std::string &path);
};
