// The hot paths of a conversion, in memory: reading lines, reading songs,
// splitting stanzas, expanding a template, and a whole conversion.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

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

void load_template() {
    static const std::string text = example_template();
    text_in f;
    open_in_memory(f, text);
    lyrafold::load_template(f);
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
    load_template();
    text_in in;
    for (auto _ : state) {
        state.PauseTiming();
        open_in_memory(in, print);
        state.ResumeTiming();
        get_schedule(in);
        while (!get_song(in).empty()) benchmark::DoNotOptimize(songbuf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * print.size()));
}
BENCHMARK(bm_get_song)->Unit(benchmark::kMillisecond);

// The song text of a typical song: the first song of the print.
std::string first_song() {
    load_template();
    text_in in;
    open_in_memory(in, print_1mb());
    get_schedule(in);
    get_song(in);
    return songbuf;
}

void bm_get_stanza(benchmark::State& state) {
    const std::string song = first_song();
    load_template();
    songbuf = song;
    size_t bytes = 0;
    for (auto _ : state) {
        sbp = 1;
        while (!get_stanza().empty()) ++bytes;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (song.size() - 1)));
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(bm_get_stanza);

void bm_put_text(benchmark::State& state) {
    // The Verse template with a stanza's fields filled in.
    const std::string song = first_song();
    load_template();
    songbuf = song;
    sbp = 1;
    get_stanza();
    text_in none;
    open_in_memory(none, {});
    std::string result;
    text_out out;
    open_out_memory(out, &result);
    insong = true;
    inschd = true;
    for (auto _ : state) {
        put_text(out, slot_of(slot_verse), none);
        if (result.size() > 1000000) result.clear();
    }
    insong = false;
    inschd = false;
}
BENCHMARK(bm_put_text);

void bm_convert(benchmark::State& state) {
    const std::string& print = print_1mb();
    text_in in;
    std::string result;
    for (auto _ : state) {
        state.PauseTiming();
        load_template();
        open_in_memory(in, print);
        result.clear();
        text_out out;
        open_out_memory(out, &result);
        state.ResumeTiming();
        convert(in, out);
        close_out(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * print.size()));
}
BENCHMARK(bm_convert)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
