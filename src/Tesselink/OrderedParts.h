#pragma once
// Image parts encoded on worker threads and written in their order. The
// resource writers write to this writer as to the package; the stored parts
// (PNG, JPEG, TIFF) are held until their PNG encodings are done, and every
// other part is written straight through once the parts before it are out.
// The package gets the same bytes, in the same order, whatever the number
// of workers. An encoding whose rows and settings equal an earlier one's is
// not done again: its bytes are written again.
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/Types.h"
#include "Filters/FilterWriter.h"
#include "Filters/PngDeferral.h"
#include "Tesselink/PartWriter.h"

namespace kzr::tesselink {

// Background encoders of the writers, process-wide; 0 (the default) takes
// four, as the toolkit's task pool has, or fewer on fewer cores.
void SetPartEncodeWorkers(int workers);
int PartEncodeWorkers();

class OrderedPartWriter final : public iPartWriter {
public:
    // A held part that cannot be completed (an encoding failed for memory)
    // is left out and reported through error_callback. Workers 0: as many
    // as PartEncodeWorkers() gives when the first encoding is handed on.
    OrderedPartWriter(iPartWriter& inner, int workers, void (*error_callback)(const char*, void*), void* data);
    ~OrderedPartWriter() override;
    OrderedPartWriter(const OrderedPartWriter&) = delete;
    OrderedPartWriter& operator=(const OrderedPartWriter&) = delete;

    void PartBegin(const std::string& part_name) override;
    Filters::FilterWriter& CurrentWriter() override;
    void PartEnd() override;
    bool PartDiscard() override;
    PDF::PDFRasterizer* ResourceRasterizer() override { return m_inner.ResourceRasterizer(); }
    std::vector<UInt8>& ScratchPixels() override { return m_inner.ScratchPixels(); }

    // Drops a part left open (as the package does at its next part) and
    // writes the held ones, waiting for their encodings.
    void Finish();

    // Encodings handed to the workers, and those taken from an earlier one.
    UInt64 EncodedCount() const { return m_encoded; }
    UInt64 ReusedCount() const { return m_reused; }

private:
    struct Job;
    // Bytes, then (when there is one) the encoding of a job.
    struct Piece {
        std::vector<unsigned char> bytes;
        std::shared_ptr<Job> job;
    };
    struct Part {
        std::string name;
        std::vector<Piece> pieces;
        UInt64 held = 0;
    };
    class Sink : public Filters::PngDeferringSink {
    public:
        explicit Sink(OrderedPartWriter& owner);
        const char* GetName() const override { return "OrderedPartSink"; }
        UInt64 Process() override;
        void Flush() override;
        bool TakesPng(UInt64 row_bytes) override { return m_owner.TakesPng(row_bytes); }
        void DeferPng(Filters::PngRows rows) override;
        // Forgets the bytes not handed on.
        void Reset();

    private:
        OrderedPartWriter& m_owner;
    };

    void Append(const unsigned char* data, UInt64 n);
    bool TakesPng(UInt64 row_bytes);
    void Defer(Filters::PngRows rows);
    std::shared_ptr<Job> Submit(Filters::PngRows rows);
    void StartWorkers();
    void WorkerLoop();
    // Runs the oldest waiting encoding (the lock held on entry and exit).
    void RunNext(std::unique_lock<std::mutex>& lock);
    void Wait(const std::shared_ptr<Job>& job);
    bool Ready(const Part& part);
    // Writes the pieces into the package's open part, waiting for their
    // encodings; the failure of one stops it and is returned.
    std::exception_ptr WritePieces(std::vector<Piece>& pieces);
    void WriteOut(Part& part);
    // Writes the held parts: all of them, or those at the front whose
    // encodings are done.
    void WriteHeld(bool all);
    // The open part goes to the package now, after the held ones; what
    // follows of it is written straight through.
    void Spill();
    void DropOpen();

    iPartWriter& m_inner;
    int m_workers;
    void (*m_error_callback)(const char*, void*);
    void* mp_data;

    Sink m_sink;
    Filters::FilterWriter m_writer;
    std::deque<Part> m_held;
    std::optional<Part> m_open;
    bool m_forward = false;  // the open part is in the package already
    bool m_live = false;     // the current part is the package's own
    UInt64 m_held_bytes = 0;

    std::map<std::string, std::shared_ptr<Job>> m_reuse;
    std::deque<std::pair<std::string, UInt64>> m_reuse_order;
    UInt64 m_reuse_bytes = 0;
    UInt64 m_encoded = 0;
    UInt64 m_reused = 0;

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Job>> m_todo;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

}  // namespace kzr::tesselink
