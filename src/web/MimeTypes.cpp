// The content types sent with uploaded files, by extension. The library offers no lookup of
// its own in the version the program builds with.
#include "web/TKHttp.h"

#include <algorithm>
#include <cctype>
#include <utility>

// Returns an empty string when nothing matches, so callers can leave the type out.
std::string TKHttp::mimeType(const std::string &fileName)
{
    static const std::pair<const char *, const char *> table[] = {
        {"css", "text/css"},          {"csv", "text/csv"},
        {"txt", "text/plain"},        {"log", "text/plain"},
        {"htm", "text/html"},         {"html", "text/html"},
        {"js", "text/javascript"},    {"xml", "application/xml"},
        {"json", "application/json"}, {"pdf", "application/pdf"},
        {"zip", "application/zip"},   {"7z", "application/x-7z-compressed"},
        {"gz", "application/gzip"},   {"tar", "application/x-tar"},
        {"rar", "application/vnd.rar"},
        {"png", "image/png"},         {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
        {"bmp", "image/bmp"},         {"webp", "image/webp"},
        {"svg", "image/svg+xml"},     {"ico", "image/x-icon"},
        {"tif", "image/tiff"},        {"tiff", "image/tiff"},
        {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
        {"mp4", "video/mp4"},         {"webm", "video/webm"},
        {"dmp", "application/octet-stream"},
    };
    // Only the last dot counts: "archive.tar.gz" yields "gz". A name without any dot has no type.
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    // Lowercasing makes "Photo.JPG" match "jpg". After "file." the extension is empty, and after
    // "dir.v2/file" it is "v2/file"; neither is in the table.
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A linear scan is enough for a table this short; the first match wins.
    for (const auto &[ext, type] : table)
        if (extension == ext)
            return type;
    return std::string();
}
