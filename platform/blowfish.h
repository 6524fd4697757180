#pragma once

#include "gpu/core/error.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velgrane {

// Blowfish-CBC with PKCS#5 padding and an all-zero first initialisation vector, as the LUT
// payloads are enciphered. The chain carries over between calls: the second encrypt (decrypt)
// continues from the last cipher block of the first, so several payloads through one object are
// one CBC stream. One object per use; not shared between threads.
class Blowfish {
public:
    // The key is used as given (4 to 56 bytes); an unusable key is reported by every call.
    explicit Blowfish(std::vector<std::uint8_t> key);
    ~Blowfish();
    Blowfish(const Blowfish&) = delete;
    Blowfish& operator=(const Blowfish&) = delete;

    // Clears the output and fills it with the padded, enciphered input.
    Error encrypt(const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& cipher);
    // Clears the output and fills it with the deciphered input, padding removed. An input that is
    // empty, not whole blocks or not validly padded is 604 and leaves the output empty and the
    // chain where it was.
    Error decrypt(const std::vector<std::uint8_t>& cipher, std::vector<std::uint8_t>& plain);

    // One block, its halves as big-endian words (L from bytes 0 to 3).
    Error encrypt_block(std::uint32_t& left, std::uint32_t& right);
    Error decrypt_block(std::uint32_t& left, std::uint32_t& right);

private:
    struct Contexts;
    Error run(bool encrypting, const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out);
    Error block(bool encrypting, std::uint32_t& left, std::uint32_t& right);

    std::vector<std::uint8_t> key_;
    std::unique_ptr<Contexts> contexts_;
    Error status_;
    std::vector<std::uint8_t> encryption_chain_;
    std::vector<std::uint8_t> decryption_chain_;
};

// The LUT payload key (32 bytes): VELGRANE_LUT_KEY (64 hexadecimal digits), else the build
// setting of the same name. Read once. An error when neither holds a valid key; the value is
// never logged or shown.
const Expected<std::vector<std::uint8_t>>& lut_payload_key();
// The key text's bytes; 604 for anything but 64 hexadecimal digits.
Expected<std::vector<std::uint8_t>> parse_lut_payload_key(const std::string& text);

} // namespace velgrane
