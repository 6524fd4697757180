/*
 * Seals short secrets into printable text and opens them again with AES-256-GCM. Both directions
 * first fetch the same 32-byte key, which is created on first use and read from disk on each call,
 * so no key is held between calls. The sealed text is a prefix followed by the hex form of nonce,
 * ciphertext and tag. The purpose is not stored in it: the caller must pass the same purpose to
 * open the value as it did to seal it.
 */
#include "platform/secret_protection.h"

#include "platform/hex.h"
#include "platform/identity.h"
#include "platform/private_files.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

namespace velgrane::platform {
namespace {

// Changing the prefix or one of these sizes makes values and keys that are already stored
// unreadable.
constexpr std::string_view prefix = "vlgp1:";
constexpr std::size_t key_size = 32;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;

using Key = std::array<std::uint8_t, key_size>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Returns the stored key or creates it. A missing configuration folder gives 605, a key of the
// wrong length 604, and file errors pass through unchanged.
Expected<Key> user_key()
{
    const std::string config = winos::get_user_config_folder();
    if (config.empty()) {
        return unexpected_error(605, error_string("there is no configuration folder for the per-user key"));
    }
    const std::string folder = config + "/velgrane";
    if (Error error = make_private_directories(folder)) {
        return unexpected_error(605, error_string("dir %s could not be created: %s", folder.c_str(),
                                                  error.message().c_str()));
    }
    const std::string path = folder + "/protection.key";
    // Two rounds are enough for the usual race: the first finds no file and loses the creation to
    // another process, the second reads the winner's key.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto stored = read_file(path);
        if (!stored) {
            return std::unexpected(stored.error());
        }
        if (*stored) {
            // A damaged key is reported and not replaced, since a new key could not open anything
            // sealed with the old one.
            if ((*stored)->size() != key_size) {
                return unexpected_error(604, "per-user key " + path + " is damaged");
            }
            Key key{};
            std::copy((*stored)->begin(), (*stored)->end(), key.begin());
            return key;
        }
        Key fresh{};
        if (Error error = random_bytes(fresh)) {
            return std::unexpected(error);
        }
        // Another process may create the key at the same moment; both then use the one that won.
        if (const Expected<bool> created = create_file_once(path, fresh); !created) {
            return std::unexpected(created.error());
        } else if (*created) {
            // The fresh key is used only after it was published; a key that lost the race is
            // dropped, as values sealed with it could never be opened.
            return fresh;
        }
    }
    return unexpected_error(604, "per-user key " + path + " could not be read");
}

Error crypto_error(const char* what) { return {400, std::string("per-user protection failed: ") + what}; }

} // namespace

bool is_protected_secret(std::string_view text) { return text.starts_with(prefix); }

Expected<std::string> protect_secret(std::string_view plain, std::string_view purpose)
{
    const Expected<Key> key = user_key();
    if (!key) {
        return std::unexpected(key.error());
    }
    // Layout: 12 bytes nonce, the ciphertext, 16 bytes tag. GCM keeps the length, so a 5-byte
    // secret takes 33 bytes.
    std::vector<std::uint8_t> sealed(nonce_size + plain.size() + tag_size);
    // Each call draws a new nonce, because GCM must not use one twice with the same key; sealing
    // the same text again therefore gives a different result.
    if (Error error = random_bytes(std::span(sealed).first(nonce_size))) {
        return std::unexpected(error);
    }
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The order matters: key and nonce first, then the purpose as authenticated data (null
    // output), then the text, and the tag only after the final step. The second update overwrites
    // length with the ciphertext size.
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key->data(), sealed.data(), nullptr) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                             static_cast<int>(purpose.size()))
            != 1
        || EVP_EncryptUpdate(ctx.get(), sealed.data() + nonce_size, &length,
                             reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()))
            != 1
        || EVP_EncryptFinal_ex(ctx.get(), sealed.data() + nonce_size + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_size,
                               sealed.data() + nonce_size + plain.size())
            != 1) {
        return std::unexpected(crypto_error("encryption"));
    }
    return std::string(prefix) + hex::encode(sealed);
}

Expected<std::string> unprotect_secret(std::string_view text, std::string_view purpose)
{
    const auto unreadable = [](const std::string& reason) {
        return unexpected_error(604, "protected value could not be read: " + reason);
    };
    if (!is_protected_secret(text)) {
        return unreadable("it is not in the protected form");
    }
    auto sealed = hex::decode(text.substr(prefix.size()));
    // 28 bytes is the minimum, and exactly 28 stands for an empty secret.
    if (!sealed || sealed->size() < nonce_size + tag_size) {
        return unreadable("it is cut short or not in the protected form");
    }
    const Expected<Key> key = user_key();
    if (!key) {
        return std::unexpected(key.error());
    }
    const std::size_t size = sealed->size() - nonce_size - tag_size;
    std::string plain(size, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The expected tag must be set before the final step, which compares it. Until then the bytes
    // in plain are unverified and must not leave this function.
    if (!ctx || EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key->data(), sealed->data(), nullptr) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                             static_cast<int>(purpose.size()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), out, &length, sealed->data() + nonce_size, static_cast<int>(size)) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_size, sealed->data() + nonce_size + size) != 1) {
        return std::unexpected(crypto_error("decryption"));
    }
    // The tag check: a value that was altered, or sealed for another purpose or key, fails here.
    if (EVP_DecryptFinal_ex(ctx.get(), out + length, &length) != 1) {
        return unreadable("it was altered, or sealed with another per-user key than " + winos::get_user_config_folder()
                          + "/velgrane/protection.key");
    }
    return plain;
}

} // namespace velgrane::platform
