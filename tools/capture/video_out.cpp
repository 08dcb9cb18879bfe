#include "tools/capture/video_out.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "tools/capture/yuv_scale.h"

namespace {

constexpr int32_t IO_BUFFER_BYTES = 1 << 16;
// Frames and sound handed over but not yet encoded. A few are enough to let drawing and
// encoding overlap; the caller waits when all are taken.
constexpr size_t QUEUE_JOBS = 8;

// One hand-over: a frame, or the sound that follows it. The buffers keep their
// capacity from one use to the next.
struct Job {
    bool picture;
    std::vector<uint32_t> xrgb;
    std::vector<int16_t> sound;
};

struct Codecs {
    const char* muxer;
    const char* video;
    const char* audio;
    int32_t defaultCrf; // visually clean for flat, sharp-edged pictures
    int32_t maxCrf;
    int32_t audioRate; // 0: the sound's own rate
    int64_t audioBitRate;
};

// Indexed by VideoKind.
const Codecs CODECS[] = {
    {nullptr, nullptr, nullptr, 0, 0, 0, 0},
    {"mp4", "libx264", "aac", 20, 51, 0, 192000},
    {"webm", "libvpx-vp9", "libopus", 32, 63, 48000, 160000},
};

} // namespace

struct VideoOut {
    std::string path;
    OutputFile file; // the muxer writes and seeks its descriptor directly
    int ioErrno;     // first failed write or seek; the muxer may not pass it on
    VideoKind kind;
    VideoSettings settings;
    AVFormatContext* format;
    AVIOContext* io;
    AVCodecContext* videoCodec;
    AVCodecContext* audioCodec;
    AVStream* videoStream;
    AVStream* audioStream;
    AVFrame* picture;
    AVFrame* sound;
    AVPacket* packet;
    SwrContext* resampler;
    AVAudioFifo* fifo;   // converted sound waiting for a whole encoder frame
    uint8_t** converted; // the resampler's output, reused; room for `convertedRoom` frames
    int convertedRoom;
    int64_t framesWritten;
    int64_t samplesEncoded; // at the encoder's rate: the next sound frame's stamp
    YuvScaler scaler;

    // The encoding thread takes jobs in order from the ring; everything above belongs
    // to it while it runs, and to the caller before and after.
    std::thread worker;
    std::mutex lock;
    std::condition_variable changed;
    Job jobs[QUEUE_JOBS]; // a queued job is the worker's to read, a free one the caller's to fill
    size_t first, count;  // guarded by `lock`, as are the fields below; the queued jobs are
                          // first, first + 1, ... (mod QUEUE_JOBS)
    bool finishing;       // no more jobs: the worker ends when the ring is empty
    bool failed;          // the worker stopped at `failure`; later jobs are dropped
    std::string failure;
};

namespace {

std::string AvMessage(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return std::string(what) + ": " + text;
}

// The muxer writes through these so that a failed write keeps its errno ("No space
// left on device") instead of becoming a generic I/O error.
int WriteToFile(void* opaque, uint8_t* data, int size)
{
    VideoOut* v = (VideoOut*)opaque;
    int done = 0;
    while (done < size) {
        ssize_t n = write(v->file.fd, data + done, (size_t)(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (v->ioErrno == 0)
                v->ioErrno = n < 0 ? errno : EIO;
            return AVERROR(v->ioErrno);
        }
        done += (int)n;
    }
    return size;
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    VideoOut* v = (VideoOut*)opaque;
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(v->file.fd, &st) == 0 ? (int64_t)st.st_size : AVERROR(errno);
    }
    off_t at = lseek(v->file.fd, (off_t)offset, whence & ~AVSEEK_FORCE);
    if (at < 0) {
        if (v->ioErrno == 0)
            v->ioErrno = errno;
        return AVERROR(errno);
    }
    return (int64_t)at;
}

// The message for a step that failed: the file's own error when there was one.
bool Failed(VideoOut* v, const char* what, int code, std::string* error)
{
    if (v->ioErrno != 0) {
        *error = "cannot write " + v->path + ": " + std::strerror(v->ioErrno);
    } else {
        *error = AvMessage(what, code);
    }
    return false;
}

void Free(VideoOut* v)
{
    avcodec_free_context(&v->videoCodec);
    avcodec_free_context(&v->audioCodec);
    av_frame_free(&v->picture);
    av_frame_free(&v->sound);
    av_packet_free(&v->packet);
    swr_free(&v->resampler);
    if (v->fifo != nullptr)
        av_audio_fifo_free(v->fifo);
    if (v->converted != nullptr)
        av_freep(&v->converted[0]);
    av_freep(&v->converted);
    avformat_free_context(v->format);
    if (v->io != nullptr) {
        av_freep(&v->io->buffer);
        avio_context_free(&v->io);
    }
    DiscardOutput(&v->file);
    delete v;
}

// Every packet the encoder has ready goes to the muxer, stamped in the stream's units.
bool Drain(VideoOut* v, AVCodecContext* codec, AVStream* stream, std::string* error)
{
    while (true) {
        int r = avcodec_receive_packet(codec, v->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return Failed(v, "encoding", r, error);
        av_packet_rescale_ts(v->packet, codec->time_base, stream->time_base);
        v->packet->stream_index = stream->index;
        r = av_interleaved_write_frame(v->format, v->packet);
        if (r < 0 || v->ioErrno != 0)
            return Failed(v, "writing", r, error);
    }
}

bool Encode(VideoOut* v, AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error)
{
    int r = avcodec_send_frame(codec, frame);
    if (r < 0)
        return Failed(v, "encoding", r, error);
    return Drain(v, codec, stream, error);
}

AVCodecContext* OpenVideoCodec(VideoOut* v, const AVCodec* codec, std::string* error)
{
    const VideoSettings& s = v->settings;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr)
        return nullptr;
    c->width = s.width * s.scale;
    c->height = s.height * s.scale;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, s.fps};
    c->framerate = AVRational{s.fps, 1};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->gop_size = 4 * s.fps; // a key frame every 4 s, for seeking
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    // A fixed count, not one per core: the encoders' output may depend on it, and the
    // same arguments should give the same file on any machine.
    c->thread_count = 4;
    if (v->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int32_t crf = s.crf >= 0 ? s.crf : CODECS[v->kind].defaultCrf;
    if (v->kind == VIDEO_H264_AAC) {
        // The fastest preset that keeps CABAC, B-frames and the deblocking filter: the
        // encoder then costs about as much as drawing the frame at 2x, and the flat,
        // blocky pictures lose little at it (ultrafast makes files three times larger).
        av_opt_set(c->priv_data, "preset", "superfast", 0);
        av_opt_set_double(c->priv_data, "crf", crf, 0);
    } else {
        // Constant quality needs a zero bit rate; realtime with a high cpu-used is the
        // only VP9 setting that keeps pace on two cores, and row-mt spreads each frame.
        c->bit_rate = 0;
        av_opt_set_int(c->priv_data, "crf", crf, 0);
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(c->priv_data, "row-mt", 1, 0);
        av_opt_set_int(c->priv_data, "tile-columns", 2, 0);
    }
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        *error = AvMessage(codec->name, r);
        avcodec_free_context(&c);
    }
    return c;
}

AVCodecContext* OpenAudioCodec(VideoOut* v, const AVCodec* codec, std::string* error)
{
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr)
        return nullptr;
    const int32_t rate = CODECS[v->kind].audioRate != 0 ? CODECS[v->kind].audioRate : (int32_t)v->settings.sampleRate;
    c->sample_rate = rate;
    c->time_base = AVRational{1, rate};
    c->bit_rate = CODECS[v->kind].audioBitRate;
    av_channel_layout_default(&c->ch_layout, 2);
    // The first format the encoder lists is its native one (planar float for AAC).
    c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    if (v->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        *error = AvMessage(codec->name, r);
        avcodec_free_context(&c);
    }
    return c;
}

AVStream* AddStream(VideoOut* v, AVCodecContext* codec, std::string* error)
{
    AVStream* stream = avformat_new_stream(v->format, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, codec) < 0) {
        *error = "cannot set up the " + std::string(codec->codec->name) + " stream";
        return nullptr;
    }
    stream->time_base = codec->time_base;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream->avg_frame_rate = codec->framerate;
        stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    }
    return stream;
}

bool SetUp(VideoOut* v, std::string* error)
{
    const Codecs& names = CODECS[v->kind];
    const AVCodec* videoEncoder = avcodec_find_encoder_by_name(names.video);
    const AVCodec* audioEncoder = avcodec_find_encoder_by_name(names.audio);
    if (videoEncoder == nullptr || audioEncoder == nullptr) {
        *error =
            std::string("this FFmpeg has no ") + (videoEncoder == nullptr ? names.video : names.audio) + " encoder";
        return false;
    }
    const std::string& p = v->path;
    const bool matroska = p.size() >= 4 && strcasecmp(p.c_str() + p.size() - 4, ".mkv") == 0;
    int r = avformat_alloc_output_context2(&v->format, nullptr, matroska ? "matroska" : names.muxer, nullptr);
    if (r < 0) {
        *error = AvMessage("no muxer", r);
        return false;
    }
    // No library versions in the file: the same frames give the same bytes.
    v->format->flags |= AVFMT_FLAG_BITEXACT;

    if (!OpenOutput(&v->file, p, error))
        return false;
    if (v->file.temporary.empty()) {
        // A device or pipe cannot seek back to finish the file.
        *error = "cannot write " + p + ": not a regular file";
        return false;
    }
    uint8_t* buffer = (uint8_t*)av_malloc(IO_BUFFER_BYTES);
    v->io = buffer != nullptr ? avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, v, nullptr, WriteToFile, SeekInFile)
                              : nullptr;
    if (v->io == nullptr) {
        av_free(buffer);
        *error = "out of memory";
        return false;
    }
    v->format->pb = v->io;
    v->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    v->videoCodec = OpenVideoCodec(v, videoEncoder, error);
    if (v->videoCodec == nullptr)
        return false;
    v->audioCodec = OpenAudioCodec(v, audioEncoder, error);
    if (v->audioCodec == nullptr)
        return false;
    v->videoStream = AddStream(v, v->videoCodec, error);
    v->audioStream = v->videoStream != nullptr ? AddStream(v, v->audioCodec, error) : nullptr;
    if (v->audioStream == nullptr)
        return false;

    AVCodecContext* a = v->audioCodec;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    r = swr_alloc_set_opts2(&v->resampler, &a->ch_layout, a->sample_fmt, a->sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                            (int)v->settings.sampleRate, 0, nullptr);
    if (r >= 0)
        r = swr_init(v->resampler);
    if (r < 0) {
        *error = AvMessage("resampler", r);
        return false;
    }
    v->fifo = av_audio_fifo_alloc(a->sample_fmt, 2, a->frame_size > 0 ? a->frame_size * 4 : 4096);
    v->picture = av_frame_alloc();
    v->sound = av_frame_alloc();
    v->packet = av_packet_alloc();
    if (v->fifo == nullptr || v->picture == nullptr || v->sound == nullptr || v->packet == nullptr) {
        *error = "out of memory";
        return false;
    }
    v->picture->format = v->videoCodec->pix_fmt;
    v->picture->width = v->videoCodec->width;
    v->picture->height = v->videoCodec->height;
    v->picture->color_range = v->videoCodec->color_range;
    v->picture->colorspace = v->videoCodec->colorspace;
    if (av_frame_get_buffer(v->picture, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    InitYuvScaler(&v->scaler, v->settings.width, v->settings.height, v->settings.scale);

    AVDictionary* options = nullptr;
    if (v->kind == VIDEO_H264_AAC) {
        // The index first, so that a player can start before the whole file is there;
        // the muxer reads the file back by name to move it.
        av_dict_set(&options, "movflags", "+faststart", 0);
        v->format->url = av_strdup(("file:" + v->file.temporary).c_str());
    }
    r = avformat_write_header(v->format, &options);
    av_dict_free(&options);
    if (r < 0)
        return Failed(v, "writing the header", r, error);
    return true;
}

// Sends whole encoder frames from the queue; with `last`, also what is left over
// (padded with silence when the encoder takes only whole frames).
bool EncodeQueuedSound(VideoOut* v, bool last, std::string* error)
{
    AVCodecContext* a = v->audioCodec;
    const int whole = a->frame_size > 0 ? a->frame_size : 1024;
    while (true) {
        int queued = av_audio_fifo_size(v->fifo);
        if (queued == 0 || (queued < whole && !last))
            return true;
        int take = queued < whole ? queued : whole;
        const bool pad = take < whole && !(a->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        av_frame_unref(v->sound);
        v->sound->format = a->sample_fmt;
        v->sound->sample_rate = a->sample_rate;
        v->sound->nb_samples = pad ? whole : take;
        av_channel_layout_copy(&v->sound->ch_layout, &a->ch_layout);
        if (av_frame_get_buffer(v->sound, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        if (pad)
            av_samples_set_silence(v->sound->extended_data, 0, whole, 2, a->sample_fmt);
        av_audio_fifo_read(v->fifo, (void**)v->sound->extended_data, take);
        v->sound->pts = v->samplesEncoded;
        v->samplesEncoded += v->sound->nb_samples;
        if (!Encode(v, a, v->audioStream, v->sound, error))
            return false;
    }
}

// Converts (and for Opus resamples) sound into the queue; null `stereo` drains the
// resampler's delay.
bool QueueSound(VideoOut* v, const int16_t* stereo, uint32_t frames, std::string* error)
{
    const int room = swr_get_out_samples(v->resampler, (int)frames);
    if (room < 0)
        return Failed(v, "resampling", room, error);
    if (room == 0)
        return true;
    if (room > v->convertedRoom) {
        if (v->converted != nullptr)
            av_freep(&v->converted[0]);
        av_freep(&v->converted);
        v->convertedRoom = 0;
        int r = av_samples_alloc_array_and_samples(&v->converted, nullptr, 2, room, v->audioCodec->sample_fmt, 0);
        if (r < 0)
            return Failed(v, "resampling", r, error);
        v->convertedRoom = room;
    }
    const uint8_t* in[1] = {(const uint8_t*)stereo};
    int got = swr_convert(v->resampler, v->converted, room, stereo != nullptr ? in : nullptr, (int)frames);
    if (got > 0 && av_audio_fifo_write(v->fifo, (void**)v->converted, got) < got)
        got = AVERROR(ENOMEM);
    if (got < 0)
        return Failed(v, "resampling", got, error);
    return true;
}

bool EncodeFrame(VideoOut* v, const uint32_t* xrgb, std::string* error)
{
    int r = av_frame_make_writable(v->picture);
    if (r < 0)
        return Failed(v, "encoding", r, error);
    AVFrame* f = v->picture;
    ScaleToYuv420(&v->scaler, xrgb, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2], f->linesize[2]);
    f->pts = v->framesWritten++;
    return Encode(v, v->videoCodec, v->videoStream, f, error);
}

bool EncodeSound(VideoOut* v, const int16_t* stereo, uint32_t frames, std::string* error)
{
    return QueueSound(v, stereo, frames, error) && EncodeQueuedSound(v, false, error);
}

void Work(VideoOut* v)
{
    std::unique_lock<std::mutex> guard(v->lock);
    while (true) {
        v->changed.wait(guard, [v] { return v->count > 0 || v->finishing; });
        if (v->count == 0)
            return;
        Job& job = v->jobs[v->first];
        const bool failed = v->failed;
        guard.unlock();
        std::string error;
        bool ok = failed;
        if (!failed) {
            ok = job.picture ? EncodeFrame(v, job.xrgb.data(), &error)
                             : EncodeSound(v, job.sound.data(), (uint32_t)(job.sound.size() / 2), &error);
        }
        guard.lock();
        if (!ok && !v->failed) {
            v->failed = true;
            v->failure = error;
        }
        v->first = (v->first + 1) % QUEUE_JOBS;
        v->count--;
        v->changed.notify_all();
    }
}

// A free job for the caller to fill, or null (with the message) once the worker failed.
Job* TakeJob(VideoOut* v, std::string* error)
{
    std::unique_lock<std::mutex> guard(v->lock);
    v->changed.wait(guard, [v] { return v->count < QUEUE_JOBS || v->failed; });
    if (v->failed) {
        *error = v->failure;
        return nullptr;
    }
    return &v->jobs[(v->first + v->count) % QUEUE_JOBS];
}

void PushJob(VideoOut* v)
{
    std::lock_guard<std::mutex> guard(v->lock);
    v->count++;
    v->changed.notify_all();
}

// Lets the worker finish what is queued (or drop it, after a failure) and end.
void StopWorker(VideoOut* v)
{
    if (!v->worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(v->lock);
        v->finishing = true;
        v->changed.notify_all();
    }
    v->worker.join();
}

} // namespace

VideoKind VideoKindForPath(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return VIDEO_NONE;
    const char* ext = path.c_str() + dot + 1;
    if (strcasecmp(ext, "mp4") == 0)
        return VIDEO_H264_AAC;
    if (strcasecmp(ext, "webm") == 0 || strcasecmp(ext, "mkv") == 0)
        return VIDEO_VP9_OPUS;
    return VIDEO_NONE;
}

int32_t VideoMaxCrf(VideoKind kind) { return CODECS[kind].maxCrf; }

VideoOut* VideoOpen(const std::string& path, const VideoSettings& settings, std::string* error)
{
    // The libraries' own chatter would break the progress line; failures come back to
    // the caller as messages instead.
    av_log_set_level(AV_LOG_QUIET);
    VideoOut* v = new VideoOut{};
    v->path = path;
    v->kind = VideoKindForPath(path);
    v->settings = settings;
    if (v->kind == VIDEO_NONE) {
        *error = "no video encoder for " + path + " (the name must end in .mp4, .webm or .mkv)";
        Free(v);
        return nullptr;
    }
    if (!SetUp(v, error)) {
        VideoAbandon(v);
        return nullptr;
    }
    v->worker = std::thread(Work, v);
    return v;
}

bool VideoWriteFrame(VideoOut* v, const uint32_t* xrgb, std::string* error)
{
    Job* job = TakeJob(v, error);
    if (job == nullptr)
        return false;
    job->picture = true;
    job->xrgb.assign(xrgb, xrgb + (size_t)v->settings.width * v->settings.height);
    PushJob(v);
    return true;
}

bool VideoWriteSound(VideoOut* v, const int16_t* stereo, uint32_t frames, std::string* error)
{
    if (frames == 0)
        return true;
    Job* job = TakeJob(v, error);
    if (job == nullptr)
        return false;
    job->picture = false;
    job->sound.assign(stereo, stereo + (size_t)frames * 2);
    PushJob(v);
    return true;
}

bool VideoClose(VideoOut* v, OutputFile* finished, std::string* error)
{
    StopWorker(v);
    if (v->failed) {
        *error = v->failure;
        VideoAbandon(v);
        return false;
    }
    bool ok = QueueSound(v, nullptr, 0, error) && EncodeQueuedSound(v, true, error) &&
              Encode(v, v->audioCodec, v->audioStream, nullptr, error) &&
              Encode(v, v->videoCodec, v->videoStream, nullptr, error);
    if (ok) {
        int r = av_write_trailer(v->format);
        if (r >= 0)
            avio_flush(v->io);
        if (r < 0 || v->ioErrno != 0)
            ok = Failed(v, "finishing the file", r, error);
    }
    if (ok && !FinishOutput(&v->file, error)) {
        Free(v);
        return false;
    }
    if (!ok) {
        VideoAbandon(v);
        return false;
    }
    *finished = std::move(v->file);
    v->file = OutputFile{};
    Free(v);
    return true;
}

void VideoAbandon(VideoOut* v)
{
    {
        // What is still queued is not worth encoding.
        std::lock_guard<std::mutex> guard(v->lock);
        v->failed = true;
    }
    StopWorker(v);
    Free(v);
}
