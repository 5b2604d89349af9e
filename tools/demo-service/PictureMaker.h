#pragma once
// Makes the demo catalogue's pictures on request: a PNG (or, for the contact picture, a JPEG)
// whose size follows the kind of picture and whose colours follow its path, so every game has
// its own icon without binary assets. Any thread.
#include <string>

class PictureMaker
{
public:
    // The bytes for a picture path such as /icons/2001.png or /images/tksbnew.jpg, in the format
    // its extension names; empty for a path that names none.
    static std::string picture(const std::string &path);
};
