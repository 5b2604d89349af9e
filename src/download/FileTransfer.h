#pragma once
// One HTTP GET of a file into its companion file (the partial download), continuing after the
// bytes the companion already holds with a Range request. Only a 200 or 206 answer whose length
// and range fit the file's known size is written; a 200 to a ranged request (or a 206 from byte
// 0) carries the whole file and is written from the companion's start. Nothing beyond the
// file's size is ever written, and an error page never is. The result says what happened; the
// caller decides what it means for its task.
// Thread affinity: any thread; one transfer runs on the thread that calls run.
#include <cstdint>
#include <functional>
#include <string>

class FileTransfer
{
public:
    enum class Outcome
    {
        Complete,     // a 200/206 body ended normally (the companion may still be short: check it)
        HttpError,    // another status; its body was not written
        NetworkError, // no response, or the connection failed or timed out during the body
        Cancelled,    // the progress callback asked to stop
        OpenFailed,   // the companion file cannot be opened
        NoRoom,       // writing the companion failed for lack of room (disk full, quota)
        WriteFailed,  // writing the companion failed otherwise
        WrongRange,   // a 206 for other bytes than asked for
        WrongLength,  // the answer's length or total differs from the file's size
        TooLong,      // the body went on beyond the file's size
    };

    struct Request
    {
        std::string hostPart;        // "http://host:port" or "https://host:port"
        std::string path;            // "/..."
        std::string companion;       // UTF-8 path of the companion file
        int64_t offset = 0;          // bytes of the companion to keep and continue after
        int64_t expectedSize = 0;    // the whole file's size
        int readTimeoutSec = 30;
        // Called as body bytes arrive with the bytes of this response so far and its length;
        // false cancels the transfer.
        std::function<bool(uint64_t current, uint64_t total)> progress;
        // Called when the answer carries the whole file: the companion restarts from byte 0.
        std::function<void()> restarted;
    };

    struct Result
    {
        Outcome outcome = Outcome::NetworkError;
        int status = 0;           // HTTP status when a response came
        std::string reasonPhrase;
        std::string headers;      // "name: value, " for each response header
        std::string location;     // the redirect location of the response
        int error = 0;            // the transport's error number (HttpGet::Error; 0: none)
        int writeErrno = 0;       // errno of a failed write to the companion (for the log)
        int64_t companionSize = 0; // bytes written to the companion: what it holds afterwards
    };

    static Result run(const Request &request);

    // Whether "bytes a-b/c" is a valid Content-Range value; fills a, b and c (c = -1 for "*").
    static bool parseContentRange(const std::string &value, int64_t &first, int64_t &last, int64_t &total);

    // Bytes gathered before each write to the companion file: few enough that a killed
    // program loses little of what it received, enough to spare the system most writes.
    static constexpr std::size_t kWriteBuffer = 8 * 1024;
};
