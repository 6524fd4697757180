/*
 * Enciphers and deciphers byte streams in CBC mode and single blocks in ECB mode through OpenSSL.
 * The constructor prepares four keyed contexts, one per mode and direction, or records why it
 * could not; later calls return that recorded error before touching a context. Stream calls keep
 * the last cipher block per direction as the next starting vector, so they must run in stream
 * order. Block calls neither read nor change these chains.
 */
#include "platform/blowfish.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>

namespace velgrane {
namespace {

constexpr std::size_t block_size = 8;

// Blowfish lives in OpenSSL's legacy provider; an own library context keeps that provider out
// of the rest of the process.
struct Library {
    OSSL_LIB_CTX* context = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* standard = nullptr;
    EVP_CIPHER* cbc = nullptr;
    EVP_CIPHER* ecb = nullptr;

    Library()
    {
        context = OSSL_LIB_CTX_new();
        if (!context) {
            return;
        }
        // Loading a provider explicitly stops OpenSSL from adding the default one by itself, so
        // both are named.
        legacy = OSSL_PROVIDER_load(context, "legacy");
        standard = OSSL_PROVIDER_load(context, "default");
        if (legacy && standard) {
            cbc = EVP_CIPHER_fetch(context, "BF-CBC", nullptr);
            ecb = EVP_CIPHER_fetch(context, "BF-ECB", nullptr);
        }
    }
    ~Library()
    {
        // Taken down in reverse: ciphers first, then the providers that implement them, then the
        // context that holds them all. The unguarded free calls accept null, so a partly built set
        // can be released too.
        EVP_CIPHER_free(cbc);
        EVP_CIPHER_free(ecb);
        if (legacy) {
            OSSL_PROVIDER_unload(legacy);
        }
        if (standard) {
            OSSL_PROVIDER_unload(standard);
        }
        OSSL_LIB_CTX_free(context);
    }
};

const Library& library()
{
    // Built on first use and shared by all objects; C++ lets only one thread run the
    // initialisation while others wait.
    static const Library instance;
    return instance;
}

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Sets up a context with the cipher and the key; the key length is set before the key because
// the cipher's default length is 16 bytes.
Context keyed_context(const EVP_CIPHER* cipher, const std::vector<std::uint8_t>& key, bool encrypting, bool padding)
{
    Context ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || !cipher || EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, encrypting ? 1 : 0, nullptr) != 1
        || EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1
        || EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), nullptr, encrypting ? 1 : 0, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1) {
        ctx.reset();
    }
    return ctx;
}

} // namespace

struct Blowfish::Contexts {
    Context encrypt_cbc{nullptr, &EVP_CIPHER_CTX_free};
    Context decrypt_cbc{nullptr, &EVP_CIPHER_CTX_free};
    Context encrypt_ecb{nullptr, &EVP_CIPHER_CTX_free};
    Context decrypt_ecb{nullptr, &EVP_CIPHER_CTX_free};
};

Blowfish::Blowfish(std::vector<std::uint8_t> key) : key_(std::move(key)), contexts_(std::make_unique<Contexts>())
{
    const Library& lib = library();
    if (!lib.cbc || !lib.ecb) {
        status_ = {400, "Blowfish is not available from the cryptographic library"};
        return;
    }
    if (key_.size() < 4 || key_.size() > 56) {
        status_ = {604, "Blowfish key must hold 4 to 56 bytes"};
        return;
    }
    contexts_->encrypt_cbc = keyed_context(lib.cbc, key_, true, true);
    contexts_->decrypt_cbc = keyed_context(lib.cbc, key_, false, true);
    // Padding is off here so that an update emits a whole block at once. With it on, decryption
    // would hold the last block back until a final call, which block() does not make.
    contexts_->encrypt_ecb = keyed_context(lib.ecb, key_, true, false);
    contexts_->decrypt_ecb = keyed_context(lib.ecb, key_, false, false);
    if (!contexts_->encrypt_cbc || !contexts_->decrypt_cbc || !contexts_->encrypt_ecb || !contexts_->decrypt_ecb) {
        status_ = {400, "Blowfish key schedule failed"};
    }
}

// Defined here because the header only declares Contexts, and unique_ptr needs the full type to
// delete it.
Blowfish::~Blowfish() = default;

Error Blowfish::encrypt(const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& cipher)
{
    return run(true, plain, cipher);
}

Error Blowfish::decrypt(const std::vector<std::uint8_t>& cipher, std::vector<std::uint8_t>& plain)
{
    return run(false, cipher, plain);
}

Error Blowfish::run(bool encrypting, const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out)
{
    // Input and output must be different vectors, since the output is emptied before the input is
    // read.
    out.clear();
    if (status_) {
        return status_;
    }
    if (!encrypting && (in.empty() || in.size() % block_size != 0)) {
        return {604, "Blowfish cipher text must be whole 8-byte blocks"};
    }
    // Each direction has its own chain, so mixing encrypt and decrypt calls on one object does not
    // disturb either stream.
    std::vector<std::uint8_t>& chain = encrypting ? encryption_chain_ : decryption_chain_;
    static constexpr std::array<std::uint8_t, block_size> zero_iv{};
    EVP_CIPHER_CTX* ctx = encrypting ? contexts_->encrypt_cbc.get() : contexts_->decrypt_cbc.get();
    // A new initialisation vector on a keyed context keeps the key schedule.
    if (EVP_CipherInit_ex2(ctx, nullptr, nullptr, chain.empty() ? zero_iv.data() : chain.data(), encrypting ? 1 : 0,
                           nullptr)
        != 1) {
        return {400, "Blowfish could not be initialised"};
    }
    // Padding adds 1 to 8 bytes: 16 plain bytes give 24, and 5 give 8.
    std::vector<std::uint8_t> result(in.size() + block_size);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx, result.data(), &written, in.data(), static_cast<int>(in.size())) != 1
        || EVP_CipherFinal_ex(ctx, result.data() + written, &last) != 1) {
        return {604, encrypting ? "Blowfish encryption failed" : "Blowfish cipher text is not validly padded"};
    }
    result.resize(static_cast<std::size_t>(written + last));
    // The next call chains from the last cipher block of this one.
    const std::vector<std::uint8_t>& cipher = encrypting ? result : in;
    // Reached only on success, so a failed call leaves the chain alone. It must come before the
    // move below, because result is the cipher text when encrypting.
    chain.assign(cipher.end() - block_size, cipher.end());
    out = std::move(result);
    return {};
}

Error Blowfish::encrypt_block(std::uint32_t& left, std::uint32_t& right) { return block(true, left, right); }

Error Blowfish::decrypt_block(std::uint32_t& left, std::uint32_t& right) { return block(false, left, right); }

Error Blowfish::block(bool encrypting, std::uint32_t& left, std::uint32_t& right)
{
    if (status_) {
        return status_;
    }
    std::array<std::uint8_t, block_size> in{};
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: a left half of 0x01020304 becomes the bytes 01 02 03 04.
        in[i] = static_cast<std::uint8_t>(left >> (24 - 8 * i));
        in[4 + i] = static_cast<std::uint8_t>(right >> (24 - 8 * i));
    }
    std::array<std::uint8_t, 2 * block_size> out{};
    int written = 0;
    EVP_CIPHER_CTX* ctx = encrypting ? contexts_->encrypt_ecb.get() : contexts_->decrypt_ecb.get();
    if (EVP_CipherUpdate(ctx, out.data(), &written, in.data(), block_size) != 1 || written != block_size) {
        return {400, "Blowfish block failed"};
    }
    // The halves are overwritten only now, so a failed call leaves them as they were.
    left = right = 0;
    for (int i = 0; i < 4; ++i) {
        left = (left << 8) | out[i];
        right = (right << 8) | out[4 + i];
    }
    return {};
}

} // namespace velgrane
