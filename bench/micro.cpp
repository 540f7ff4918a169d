// The hot paths of a conversion, in memory: reading lines, reading songs,
// splitting stanzas, expanding a template, and a whole conversion.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lyrafold.h"
#include "print_gen.h"
#include "reader/reader.h"
#include "run.h"
#include "templates/templates.h"

namespace {

using namespace lyrafold;

const std::string& print_1mb() {
    static const std::string text = bench::make_print_text({1, 1000000, 0});
    return text;
}

std::string example_template() {
    std::ifstream f(LYRAFOLD_EXAMPLES "/lyrafold.dat", std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A fresh run with the bundled template loaded.
std::unique_ptr<run_state> loaded() {
    static const std::string text = example_template();
    auto r = std::make_unique<run_state>();
    text_in f;
    open_in_memory(f, text);
    load_template(*r, f);
    return r;
}

void bm_get_line(benchmark::State& state) {
    const std::string& print = print_1mb();
    text_in in;
    std::string buf;
    for (auto _ : state) {
        state.PauseTiming();
        open_in_memory(in, print);
        state.ResumeTiming();
        while (get_line(in, buf) != ended_by_eof) benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * print.size()));
}
BENCHMARK(bm_get_line)->Unit(benchmark::kMillisecond);

void bm_get_song(benchmark::State& state) {
    const std::string& print = print_1mb();
    auto r = loaded();
    text_in in;
    for (auto _ : state) {
        state.PauseTiming();
        open_in_memory(in, print);
        state.ResumeTiming();
        get_schedule(*r, in);
        while (get_song(*r, in)) benchmark::DoNotOptimize(r->song.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * print.size()));
}
BENCHMARK(bm_get_song)->Unit(benchmark::kMillisecond);

// A run holding the first song of the print, a typical song.
std::unique_ptr<run_state> with_first_song() {
    auto r = loaded();
    text_in in;
    open_in_memory(in, print_1mb());
    get_schedule(*r, in);
    get_song(*r, in);
    return r;
}

// Takes and stores every stanza of the song, as the stanza loop does.
void bm_get_stanza(benchmark::State& state) {
    auto r = with_first_song();
    size_t count = 0;
    stanza taken;
    for (auto _ : state) {
        r->song.cursor = 0;
        while (get_stanza(*r, taken)) {
            store_stanza(*r, taken);
            ++count;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r->song.text.size()));
    benchmark::DoNotOptimize(count);
}
BENCHMARK(bm_get_stanza);

// The fields of the print's first songs, each song's kept whole: its
// views lie in its own credit lines, whose text a move leaves in place.
std::vector<print_fields> first_songs(run_state& r, size_t count) {
    text_in in;
    open_in_memory(in, print_1mb());
    get_schedule(r, in);
    std::vector<print_fields> songs;
    while (songs.size() < count && get_song(r, in)) songs.push_back(std::move(r.fields));
    return songs;
}

// A song's fields stored, as the song loop stores them, for one song after
// another (each field a text other than the one its slot holds).
void bm_store_song(benchmark::State& state) {
    auto r = loaded();
    std::vector<print_fields> songs = first_songs(*r, 8);
    size_t k = 0;
    for (auto _ : state) {
        print_fields& f = songs[k++ % songs.size()];
        std::swap(r->fields, f);
        store_song(*r);
        std::swap(r->fields, f);
    }
}
BENCHMARK(bm_store_song);

// Where a benchmark's expansion writes: an empty template input and an
// output in memory, both loops taken to run (a slot's "%C" and "%s" are
// left alone).
struct expansion_sink {
    text_in none;
    std::string result;
    text_out out;
    explicit expansion_sink(run_state& r) {
        open_in_memory(none, {});
        open_out_memory(out, &result);
        r.in_songs = r.in_stanzas = true;
    }
    // Keeps the output from growing without end over a benchmark's runs.
    void trim() {
        if (result.size() > 1000000) result.clear();
    }
};

// The same, and the bundled template's credit lines ("%W", conditional
// text on the fields) written for each song.
void bm_credits(benchmark::State& state) {
    auto r = loaded();
    std::vector<print_fields> songs = first_songs(*r, 8);
    expansion_sink sink(*r);
    size_t k = 0;
    for (auto _ : state) {
        print_fields& f = songs[k++ % songs.size()];
        std::swap(r->fields, f);
        store_song(*r);
        put_text(*r, sink.out, "%W", sink.none);
        std::swap(r->fields, f);
        sink.trim();
    }
}
BENCHMARK(bm_credits);

void bm_put_text(benchmark::State& state) {
    // The Verse template with a stanza's fields filled in, expanded where
    // both loops run.
    auto r = with_first_song();
    stanza taken;
    get_stanza(*r, taken);
    store_stanza(*r, taken);
    expansion_sink sink(*r);
    for (auto _ : state) {
        put_text(*r, sink.out, r->escape.text(slot_verse), sink.none);
        sink.trim();
    }
}
BENCHMARK(bm_put_text);

void bm_convert(benchmark::State& state) {
    const std::string& print = print_1mb();
    text_in in;
    std::string result;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = loaded();
        open_in_memory(in, print);
        result.clear();
        text_out out;
        open_out_memory(out, &result);
        state.ResumeTiming();
        convert(*r, in, out);
        close_out(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * print.size()));
}
BENCHMARK(bm_convert)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
