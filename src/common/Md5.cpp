/*
 * Computes MD5 digests of byte streams. Bytes pass through update, which gathers them in a 64-byte
 * buffer and hands each full block to transform, which mixes it into the four state words. A
 * 64-bit bit count is kept across two words. finalize appends the padding and the little-endian
 * bit count, writes the state into digest and clears the buffer and count; hexdigest only reads
 * digest. The constructors call init first, so the expected order is construction, any number of
 * updates, finalize, then hexdigest.
 */
#include "common/Md5.h"

#include <bit>
#include <cstring>

namespace {

// Thin wrapper over std::rotl so the round macros below can call one short name.
inline uint32_t rotl(uint32_t x, int s)
{
    return std::rotl(x, s);
}

// A little-endian word of the block, wherever the block sits in memory.
inline uint32_t loadLe(const unsigned char *p)
{
    // memcpy lets a block start at any address, including inside the caller's input, with no
    // alignment demand.
    uint32_t v;
    std::memcpy(&v, p, 4);
    // On big-endian hosts the bytes are reversed so the word means the same on every host: bytes
    // 01 02 03 04 always give 0x04030201.
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    return v;
}

// Writes the lowest byte first, by shifting rather than by memory layout, so 0x04030201 becomes 01
// 02 03 04 on any host.
inline void storeLe(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

// The four rounds, unrolled with their constants inlined: this runs once per 64 bytes of every
// game file the download engine checks. F and G are written in forms that need one operation
// less than the textbook ones (G's two terms never share a bit, so their sum is their union and
// the compiler can start the second before the first is done).
#define MD5_F(a, b, c, d, x, s, t) \
    a += ((d) ^ ((b) & ((c) ^ (d)))) + (x) + (t); \
    a = rotl(a, s) + (b)
#define MD5_G(a, b, c, d, x, s, t) \
    a += (x) + (t) + (~(d) & (c)); \
    a += ((d) & (b)); \
    a = rotl(a, s) + (b)
// H mixes the three registers by exclusive or; each step adds the message word, the constant and
// the mix, rotates, then adds b.
#define MD5_H(a, b, c, d, x, s, t) \
    a += ((b) ^ (c) ^ (d)) + (x) + (t); \
    a = rotl(a, s) + (b)
#define MD5_I(a, b, c, d, x, s, t) \
    a += ((c) ^ ((b) | ~(d))) + (x) + (t); \
    a = rotl(a, s) + (b)

// Sixteen words are loaded once and the 64 steps run on working copies of the four registers. Each
// round takes every word exactly once, in its own order.
void Md5::transform(const unsigned char block[blockSize])
{
    const uint32_t x0 = loadLe(block), x1 = loadLe(block + 4), x2 = loadLe(block + 8),
                   x3 = loadLe(block + 12), x4 = loadLe(block + 16), x5 = loadLe(block + 20),
                   x6 = loadLe(block + 24), x7 = loadLe(block + 28), x8 = loadLe(block + 32),
                   x9 = loadLe(block + 36), x10 = loadLe(block + 40), x11 = loadLe(block + 44),
                   x12 = loadLe(block + 48), x13 = loadLe(block + 52), x14 = loadLe(block + 56),
                   x15 = loadLe(block + 60);
    // Working copies, so the state before this block survives until the sums at the end.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // The register being written rotates a, d, c, b while the other three shift places, so each
    // register is updated four times per round.
    MD5_F(a, b, c, d, x0, 7, 0xd76aa478);
    MD5_F(d, a, b, c, x1, 12, 0xe8c7b756);
    MD5_F(c, d, a, b, x2, 17, 0x242070db);
    MD5_F(b, c, d, a, x3, 22, 0xc1bdceee);
    MD5_F(a, b, c, d, x4, 7, 0xf57c0faf);
    MD5_F(d, a, b, c, x5, 12, 0x4787c62a);
    MD5_F(c, d, a, b, x6, 17, 0xa8304613);
    MD5_F(b, c, d, a, x7, 22, 0xfd469501);
    MD5_F(a, b, c, d, x8, 7, 0x698098d8);
    MD5_F(d, a, b, c, x9, 12, 0x8b44f7af);
    MD5_F(c, d, a, b, x10, 17, 0xffff5bb1);
    MD5_F(b, c, d, a, x11, 22, 0x895cd7be);
    MD5_F(a, b, c, d, x12, 7, 0x6b901122);
    MD5_F(d, a, b, c, x13, 12, 0xfd987193);
    MD5_F(c, d, a, b, x14, 17, 0xa679438e);
    MD5_F(b, c, d, a, x15, 22, 0x49b40821);

    // Round two takes the words starting at 1 and stepping by 5 modulo 16: 1, 6, 11, 0, 5 and so
    // on.
    MD5_G(a, b, c, d, x1, 5, 0xf61e2562);
    MD5_G(d, a, b, c, x6, 9, 0xc040b340);
    MD5_G(c, d, a, b, x11, 14, 0x265e5a51);
    MD5_G(b, c, d, a, x0, 20, 0xe9b6c7aa);
    MD5_G(a, b, c, d, x5, 5, 0xd62f105d);
    MD5_G(d, a, b, c, x10, 9, 0x02441453);
    MD5_G(c, d, a, b, x15, 14, 0xd8a1e681);
    MD5_G(b, c, d, a, x4, 20, 0xe7d3fbc8);
    MD5_G(a, b, c, d, x9, 5, 0x21e1cde6);
    MD5_G(d, a, b, c, x14, 9, 0xc33707d6);
    MD5_G(c, d, a, b, x3, 14, 0xf4d50d87);
    MD5_G(b, c, d, a, x8, 20, 0x455a14ed);
    MD5_G(a, b, c, d, x13, 5, 0xa9e3e905);
    MD5_G(d, a, b, c, x2, 9, 0xfcefa3f8);
    MD5_G(c, d, a, b, x7, 14, 0x676f02d9);
    MD5_G(b, c, d, a, x12, 20, 0x8d2a4c8a);

    // Round three starts at word 5 and steps by 3: 5, 8, 11, 14, 1 and so on.
    MD5_H(a, b, c, d, x5, 4, 0xfffa3942);
    MD5_H(d, a, b, c, x8, 11, 0x8771f681);
    MD5_H(c, d, a, b, x11, 16, 0x6d9d6122);
    MD5_H(b, c, d, a, x14, 23, 0xfde5380c);
    MD5_H(a, b, c, d, x1, 4, 0xa4beea44);
    MD5_H(d, a, b, c, x4, 11, 0x4bdecfa9);
    MD5_H(c, d, a, b, x7, 16, 0xf6bb4b60);
    MD5_H(b, c, d, a, x10, 23, 0xbebfbc70);
    MD5_H(a, b, c, d, x13, 4, 0x289b7ec6);
    MD5_H(d, a, b, c, x0, 11, 0xeaa127fa);
    MD5_H(c, d, a, b, x3, 16, 0xd4ef3085);
    MD5_H(b, c, d, a, x6, 23, 0x04881d05);
    MD5_H(a, b, c, d, x9, 4, 0xd9d4d039);
    MD5_H(d, a, b, c, x12, 11, 0xe6db99e5);
    MD5_H(c, d, a, b, x15, 16, 0x1fa27cf8);
    MD5_H(b, c, d, a, x2, 23, 0xc4ac5665);

    // Round four starts at word 0 and steps by 7: 0, 7, 14, 5, 12 and so on.
    MD5_I(a, b, c, d, x0, 6, 0xf4292244);
    MD5_I(d, a, b, c, x7, 10, 0x432aff97);
    MD5_I(c, d, a, b, x14, 15, 0xab9423a7);
    MD5_I(b, c, d, a, x5, 21, 0xfc93a039);
    MD5_I(a, b, c, d, x12, 6, 0x655b59c3);
    MD5_I(d, a, b, c, x3, 10, 0x8f0ccc92);
    MD5_I(c, d, a, b, x10, 15, 0xffeff47d);
    MD5_I(b, c, d, a, x1, 21, 0x85845dd1);
    MD5_I(a, b, c, d, x8, 6, 0x6fa87e4f);
    MD5_I(d, a, b, c, x15, 10, 0xfe2ce6e0);
    MD5_I(c, d, a, b, x6, 15, 0xa3014314);
    MD5_I(b, c, d, a, x13, 21, 0x4e0811a1);
    MD5_I(a, b, c, d, x4, 6, 0xf7537e82);
    MD5_I(d, a, b, c, x11, 10, 0xbd3af235);
    MD5_I(c, d, a, b, x2, 15, 0x2ad7d2bb);
    MD5_I(b, c, d, a, x9, 21, 0xeb86d391);

    // Adding the block's result to the earlier state, wrapping modulo 2^32, chains every block to
    // all the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

Md5::Md5()
{
    init();
}

// init, update and finalize run in turn, so hexdigest gives the full 32 digits right away.
Md5::Md5(const std::string &text)
{
    init();
    update(text.data(), static_cast<uint32_t>(text.size()));
    finalize();
}

// Puts the object back into collecting state: the starting register values, a zero bit count, and
// an empty buffer and digest.
void Md5::init()
{
    finalized = false;
    std::memset(buffer, 0, sizeof buffer);
    count[0] = 0;
    count[1] = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    std::memset(digest, 0, sizeof digest);
}

void Md5::update(const unsigned char *input, uint32_t length)
{
    if (length == 0)
        return;
    // Bytes already waiting in the buffer: after 70 bytes the count is 560 bits, so 70 mod 64 = 6.
    uint32_t index = (count[0] / 8) % blockSize;

    // The bit count is a 64-bit number over two words.
    const uint32_t lowBits = length << 3;
    count[0] += lowBits;
    if (count[0] < lowBits)
        ++count[1];
    count[1] += length >> 29;

    // Bytes still needed to fill the buffer. With index 6 and 200 new bytes: 58 bytes complete the
    // buffer, two blocks at offsets 58 and 122 are hashed straight from input, and the last 14
    // bytes are kept, since 6 + 200 = 3 × 64 + 14.
    const uint32_t firstPart = blockSize - index;
    uint32_t i = 0;
    if (length >= firstPart) {
        std::memcpy(&buffer[index], input, firstPart);
        transform(buffer);
        // Full blocks are hashed in place from the input, with no copy through buffer.
        for (i = firstPart; length - i >= blockSize; i += blockSize)
            transform(&input[i]);
        index = 0;
    }
    // The tail that makes no full block waits in the buffer. When no block was filled, it goes
    // after the bytes already there.
    std::memcpy(&buffer[index], &input[i], length - i);
}

void Md5::update(const char *input, uint32_t length)
{
    update(reinterpret_cast<const unsigned char *>(input), length);
}

// Pads the message to 56 bytes past a block boundary, appends the 8-byte bit length, and reads out
// the digest. The state words are left as they are.
Md5 &Md5::finalize()
{
    // A 0x80 byte followed by 63 zero bytes, because the rest of a static array is
    // zero-initialised.
    static const unsigned char padding[blockSize] = {0x80};
    if (finalized)
        return *this;

    // The length is captured before padding, because the padding updates raise count.
    unsigned char bits[8];
    storeLe(bits, count[0]);
    storeLe(bits + 4, count[1]);

    const uint32_t index = (count[0] / 8) % blockSize;
    // Index 0 pads 56 bytes, index 55 pads only the 0x80 byte, and index 56 pads 64 bytes because
    // the length no longer fits in this block.
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    // This brings the total to a multiple of 64, so this update hashes the last block and leaves
    // the buffer empty.
    update(bits, 8);

    for (int i = 0; i < 4; ++i)
        storeLe(digest + 4 * i, state[i]);

    // Clears the buffered bytes and the length once the digest holds the result.
    std::memset(buffer, 0, sizeof buffer);
    count[0] = 0;
    count[1] = 0;
    finalized = true;
    return *this;
}

// Each byte becomes two digits, high nibble first, so 0xa5 gives "a5".
std::string Md5::hexdigest() const
{
    if (!finalized)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0x0f];
    }
    return out;
}
