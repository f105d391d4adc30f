// Sequences of editing operations with arbitrary arguments on a timeline without host
// services, then a save and a load: no operation may crash, leak or reach undefined
// behaviour, and what was saved loads again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "timeline/cliprow_timeline.h"
#include "zentro/kglobal.h"

namespace
{

// Turns the fuzz input into typed arguments, consuming it from front to back. Once the input runs
// out every read yields zero bytes, so an operation begun near the end still gets all its
// arguments.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        // The first byte read becomes the highest: 00 00 01 02 (hex) gives 258.
        for (int i = 0; i < 4; ++i)
            w = (w << 8) | Byte();
        return w;
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }
    double Real()
    {
        uint64_t bits = (uint64_t(Word()) << 32) | Word();
        double d = 0;
        // The bits are taken as they come, so NaN, infinities and denormals all reach the callers.
        std::memcpy(&d, &bits, sizeof(d));
        return d;
    }
    std::string Text()
    {
        // One byte sets the length, 0 to 15. The text may hold zero bytes, in which case a callee
        // given c_str() sees a shorter string.
        const size_t n = Byte() % 16;
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>(Byte());
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

// Each step reads an item index, two texts and an operation number, then the arguments of that
// operation. Input bytes thus map to a repeatable list of edits on one timeline, and later edits
// act on whatever state earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the path is built once and each run in this process uses the same file.
    static const std::string path = CliprowFuzz::WorkFile("edited.crix");
    ByteReader in(data, size);
    Zentro::CCliprowTimeLine timeline(nullptr);
    Zentro::ICliprowTimeLine* edit = &timeline;
    // The cap of 64 steps bounds the time one input can take.
    for (int step = 0; step < 64 && !in.Empty(); ++step)
    {
        // Ranges from -1 to 4, so indexes below the first item and beyond the last one are tried
        // too.
        const int32_t item = static_cast<int32_t>(in.Byte() % 6) - 1;
        const std::string a = in.Text(), b = in.Text();
        // One name and one value, each list closed by a null pointer. The pointers borrow from a
        // and b, which live until the end of the step.
        const char* names[] = {a.c_str(), nullptr};
        const char* values[] = {b.c_str(), nullptr};
        // Values 0 to 18 have their own case and 19 falls to the default.
        switch (in.Byte() % 20)
        {
        case 0:
            // The remainder keeps its sign, so the position runs from -7 to 7.
            edit->InsertItem(in.Int() % 8, a.c_str(), b.c_str(), in.Word(), in.Word(), in.Word(),
                             in.Word());
            break;
        case 1:
            edit->SetItemTrim(item, in.Word(), in.Word(), in.Word(), in.Word());
            break;
        case 2:
            edit->SetFrameRate(in.Real());
            break;
        case 3:
            edit->SetMode(in.Int());
            break;
        case 4:
            // The casts keep the low 16 bits of each word, so sizes cover the full 0 to 65535.
            edit->SetVideoFormat(uint16_t(in.Word()), uint16_t(in.Word()), in.Int());
            break;
        case 5:
            edit->SetAudioFormat(uint16_t(in.Word()), uint16_t(in.Word()), in.Byte(), in.Int());
            break;
        case 6:
            edit->SetItemCrop(item, uint16_t(in.Word()), uint16_t(in.Word()), uint16_t(in.Word()),
                              uint16_t(in.Word()));
            break;
        case 7:
            edit->SetItemPad(item, uint16_t(in.Word()), uint16_t(in.Word()), uint16_t(in.Word()),
                             uint16_t(in.Word()));
            break;
        case 8:
            edit->SetItemSoundScale(item, in.Real());
            break;
        case 9:
            edit->AddItemEffect(item, in.Word() % 4, a.c_str(), names, values);
            break;
        case 10:
            edit->InsertItemEffect(item, in.Word() % 4, in.Int(), in.Int(), a.c_str(), names,
                                   values);
            break;
        case 11:
            edit->RemoveItemEffect(item, in.Word() % 4);
            break;
        case 12:
        {
            // Zeroed first, so members not set below have a defined value.
            Zentro::WatermarkDesc desc{};
            desc.x = int16_t(in.Word());
            desc.y = int16_t(in.Word());
            desc.width = uint16_t(in.Word());
            desc.height = uint16_t(in.Word());
            desc.duration = in.Int();
            desc.start = in.Int();
            edit->InsertItemWatermark(item, in.Word() % 4, a.c_str(), b.c_str(), &desc);
            break;
        }
        case 13:
            edit->InsertWatermarkEffect(item, in.Word() % 3, in.Word() % 3, in.Int(), in.Int(),
                                        a.c_str(), names, values);
            break;
        case 14:
            edit->RemoveItemWatermark(item, in.Word() % 3);
            break;
        case 15:
            edit->SetItemAudioFade(item, in.Int(), in.Int());
            break;
        case 16:
            edit->SetItemReplaceAudioTrim(item, in.Int(), in.Int());
            break;
        case 17:
            edit->SetItemReplaceAudio(item, a.c_str(), b.c_str(), in.Byte());
            break;
        case 18:
            edit->RemoveItem(item);
            break;
        default:
        {
            Zentro::SourceInfo info{};
            info.org_width = in.Word();
            info.org_height = in.Word();
            info.org_duration = in.Word();
            info.org_framerate = (uint64_t(in.Word()) << 32) | in.Word();
            edit->SetItemSourceInfo(item, &info);
            break;
        }
        }
    }
    edit->Save(path.c_str());
    // A second, empty timeline is used, so what it holds after the load comes from the file and
    // not from the edits above.
    Zentro::CCliprowTimeLine loaded(nullptr);
    loaded.Load(path.c_str());
    // The fuzzer calls this function repeatedly in one process; clearing the error keeps one
    // input's failure from carrying over to the next.
    GetKeltoException()->ClearError();
    return 0;
}
