#pragma once
// The machine's identity, computed from four hardware identifiers (BIOS serial number, serial
// number of disk 0, processor id, product UUID), and the enciphered list of those identifiers
// for support uploads. Identifiers never reach the log in plain text. Any thread; the identity
// is computed once and then served from memory.
#include <string>

class ComputerUtil
{
public:
    ComputerUtil() = delete;

    // 16 upper-case hexadecimal characters; empty when an identifier cannot be read (a later
    // call tries again).
    static std::string getDeviceId3();
    // The four identifiers, AES-enciphered under the device key, in lower-case hexadecimal;
    // empty when an identifier cannot be read. Reads the hardware on every call.
    static std::string getDeviceInfo();
    // Forgets the computed identity, so the next getDeviceId3 reads the hardware again (tests).
    static void resetCache();
};
