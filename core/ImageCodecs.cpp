/*
 * Forwards three image calls to a library opened at run time. Each wrapper asks codecs() for its
 * function pointer; the first to do so opens the library and looks up the symbols, and the
 * pointers stay fixed from then on. When a pointer is null, the wrapper answers an empty Mat or
 * false, so to a caller a failed load looks like an image that could not be read or encoded.
 */
#include "core/ImageCodecs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace imagecodecs {

namespace {

using ReadFn = cv::Mat (*)(const std::string&, int);
using DecodeFn = cv::Mat (*)(cv::InputArray, int);
using EncodeFn = bool (*)(const std::string&, cv::InputArray, std::vector<uchar>&, const std::vector<int>&);

// Once loading has ended, the three pointers are either all set or all null.
struct Codecs
{
    ReadFn read = nullptr;
    DecodeFn decode = nullptr;
    EncodeFn encode = nullptr;
};

// The library the program was built against; its symbols by their C++
// names, with the signatures the header declares.
const Codecs& codecs()
{
    static Codecs loaded;
    static std::once_flag once;
    // Threads that come meanwhile wait here, so none sees half-filled pointers. A load that fails
    // counts as done too: it is not tried again.
    std::call_once(once, [] {
        void* library = dlopen(OXEL_OPENCV_IMGCODECS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // Installed elsewhere: the same file name on the library path.
            const char* name = std::strrchr(OXEL_OPENCV_IMGCODECS_LIBRARY, '/');
            // For "/opt/lib/libx.so" name points at the last slash, so name + 1 is "libx.so";
            // dlopen searches the library path only for a name without a slash.
            library = dlopen(name ? name + 1 : OXEL_OPENCV_IMGCODECS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        }
        if (!library) {
            std::fprintf(stderr, "image codecs cannot be loaded: %s\n", dlerror());
            return;
        }
        // dlsym checks no types: the mangled name and the alias it is cast to must describe the
        // same signature, or the call goes wrong at run time.
        loaded.read = reinterpret_cast<ReadFn>(
            dlsym(library, "_ZN2cv6imreadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi"));
        loaded.decode = reinterpret_cast<DecodeFn>(dlsym(library, "_ZN2cv8imdecodeERKNS_11_InputArrayEi"));
        loaded.encode = reinterpret_cast<EncodeFn>(
            dlsym(library, "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_"
                           "InputArrayERSt6vectorIhSaIhEERKSB_IiSaIiEE"));
        if (!loaded.read || !loaded.decode || !loaded.encode) {
            std::fprintf(stderr, "image codecs lack a function: %s\n", OXEL_OPENCV_IMGCODECS_LIBRARY);
            loaded = Codecs();
        }
    });
    return loaded;
}

} // namespace

cv::Mat imread(const std::string& path, int flags)
{
    const ReadFn read = codecs().read;
    return read ? read(path, flags) : cv::Mat();
}

cv::Mat imdecode(cv::InputArray bytes, int flags)
{
    const DecodeFn decode = codecs().decode;
    return decode ? decode(bytes, flags) : cv::Mat();
}

bool imencode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
              const std::vector<int>& params)
{
    const EncodeFn encode = codecs().encode;
    return encode && encode(extension, image, bytes, params);
}

} // namespace imagecodecs
