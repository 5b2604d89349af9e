#pragma once
// MD5 message digest (RFC 1321) over bytes given at once or piece by piece, rendered as
// lower-case hexadecimal. No shared state: one object is used by one thread at a time.
#include <cstdint>
#include <string>

class Md5
{
public:
    // Collecting state: the registers hold their initial values, nothing counted yet.
    Md5();
    // Digests the whole text at once; the digest is ready on return.
    explicit Md5(const std::string &text);

    // Adds bytes to the message; every completed 64-byte block is compressed at once.
    void update(const unsigned char *input, uint32_t length);
    void update(const char *input, uint32_t length);
    // Completes the digest; does nothing once it is complete.
    Md5 &finalize();
    // 32 lower-case hexadecimal digits, or the empty string before finalize.
    std::string hexdigest() const;

private:
    static constexpr uint32_t blockSize = 64;

    // One compression of a 64-byte block into state.
    void transform(const unsigned char block[blockSize]);
    void init();

    bool finalized;
    unsigned char buffer[blockSize];  // bytes waiting for a complete block
    uint32_t count[2];                // message length in bits, low word first
    uint32_t state[4];                // registers A, B, C, D
    unsigned char digest[16];
};
