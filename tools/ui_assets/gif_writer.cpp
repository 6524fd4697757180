/*
 * Turns an in-memory animation of palette indices into a GIF file through giflib. The frame sizes
 * are checked first. The file is then built under a temporary name in the order the format
 * requires: screen descriptor with the shared palette, loop block, then a control block and pixel
 * rows for each frame. giflib's result codes become exceptions on the way. The finished file takes
 * its real name only after a close without error, so a failed write leaves an existing file at
 * that path as it was.
 */
#include "tools/ui_assets/gif_writer.h"

#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace velgrane::ui_assets {

namespace {

// Must be called straight after the giflib call it judges, because the reason is read from the
// error field kept in the file handle.
void check(int result, GifFileType* file, const char* what)
{
    if (result != GIF_OK) {
        const int code = file ? file->Error : 0;
        // GifErrorString returns null for codes it does not know, 0 among them, hence the fallback
        // text below.
        const char* text = GifErrorString(code);
        throw std::runtime_error(std::string("GIF ") + what + ": " + (text ? text : "unknown error"));
    }
}

// Closes the handle when an exception unwinds write_gif. The close error is dropped here, since a
// deleter must not throw and an earlier failure is already on its way.
struct Closer {
    void operator()(GifFileType* file) const
    {
        int error = 0;
        EGifCloseFile(file, &error);
    }
};

// The looping block that players read from the application extension "NETSCAPE2.0".
void put_loop_block(GifFileType* file, int loop_count)
{
    static const GifByteType identifier[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The 1 is the sub-block id, followed by the count as 16 bits, low byte first: 300 becomes 44,
    // 1. Higher bits are cut off, so 65536 would be written as 0 and repeat forever.
    const GifByteType loop[] = {1, static_cast<GifByteType>(loop_count & 0xff), static_cast<GifByteType>((loop_count >> 8) & 0xff)};
    check(EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE), file, "extension");
    check(EGifPutExtensionBlock(file, sizeof(identifier), identifier), file, "extension");
    check(EGifPutExtensionBlock(file, sizeof(loop), loop), file, "extension");
    check(EGifPutExtensionTrailer(file), file, "extension");
}

// Relies on write_gif having checked that the frame holds width x height indices, as rows are read
// without a bounds check.
void put_frame(GifFileType* file, const GifAnimation& animation, const std::vector<std::uint8_t>& frame)
{
    GraphicsControlBlock control{};
    // Each frame is whole: clear the last one away rather than draw over it.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = animation.delay_centiseconds;
    control.TransparentColor = animation.transparent_index < 0 ? NO_TRANSPARENT_COLOR : animation.transparent_index;
    GifByteType bytes[4];
    EGifGCBToExtension(&control, bytes);
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, sizeof(bytes), bytes), file, "frame control");
    // The frame covers the whole canvas from 0, 0, is not interlaced, and has no colour map of its
    // own, so its indices refer to the global palette.
    check(EGifPutImageDesc(file, 0, 0, animation.width, animation.height, false, nullptr), file, "frame");
    std::vector<GifPixelType> row(static_cast<std::size_t>(animation.width));
    for (int y = 0; y < animation.height; ++y) {
        const auto* start = frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(animation.width);
        // EGifPutLine takes a writable row and may mask its pixels in place, so it gets a copy and
        // the caller's frame stays const.
        row.assign(start, start + animation.width);
        check(EGifPutLine(file, row.data(), animation.width), file, "frame row");
    }
}

} // namespace

void write_gif(const std::string& path, const GifAnimation& animation)
{
    // Checked before a file is created, so a bad frame leaves nothing on disk. A 256 x 256
    // animation needs 65536 indices in each frame.
    const std::size_t pixels = static_cast<std::size_t>(animation.width) * static_cast<std::size_t>(animation.height);
    for (const auto& frame : animation.frames) {
        if (frame.size() != pixels) {
            throw std::runtime_error("GIF frame of the wrong size for " + path);
        }
    }
    const std::string temporary = path + ".partial";
    {
        int error = 0;
        // The false lets giflib overwrite a .partial file left by an earlier failed run.
        std::unique_ptr<GifFileType, Closer> file(EGifOpenFileName(temporary.c_str(), false, &error));
        if (!file) {
            throw std::runtime_error("cannot create " + temporary + ": " + GifErrorString(error));
        }
        GifColorType colours[256];
        for (int i = 0; i < 256; ++i) {
            colours[i] = {animation.palette[static_cast<std::size_t>(i)].r, animation.palette[static_cast<std::size_t>(i)].g,
                animation.palette[static_cast<std::size_t>(i)].b};
        }
        // giflib keeps its own copy of the map in the screen descriptor, so this one can be freed
        // at the end of the block.
        std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(256, colours), &GifFreeMapObject);
        if (!map) {
            throw std::runtime_error("GIF palette");
        }
        // The version is part of the header that EGifPutScreenDesc writes, so it must be chosen
        // before that call.
        EGifSetGifVersion(file.get(), true);
        check(EGifPutScreenDesc(file.get(), animation.width, animation.height, 8,
                  animation.transparent_index < 0 ? 0 : animation.transparent_index, map.get()),
            file.get(), "screen");
        put_loop_block(file.get(), animation.loop_count);
        for (const auto& frame : animation.frames) {
            put_frame(file.get(), animation, frame);
        }
        int close_error = 0;
        // Closing writes the trailer and can fail, so it is done here where the error can be
        // reported. release() gives up ownership first, or Closer would close the same handle
        // again.
        if (EGifCloseFile(file.release(), &close_error) != GIF_OK) {
            throw std::runtime_error("cannot finish " + temporary + ": " + GifErrorString(close_error));
        }
    }
    // giflib creates its files private to the owner; the other assets are readable by all.
    std::error_code ignored;
    // Done before the rename, so the final name does not appear with the narrower mode. A failure
    // here does not stop the write.
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
            | std::filesystem::perms::group_read | std::filesystem::perms::others_read, ignored);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + temporary + " to " + path);
    }
}

} // namespace velgrane::ui_assets
