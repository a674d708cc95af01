// A stand-in for one of our child modes, doing what a hostile file can make
// a reader do: "sleep PIDS" (it and a child of its own sleep, their ids in
// PIDS), "grow" (takes memory until far past the children's bound, then ends
// well), "quiet" (ends well saying nothing), "write OUT" (answers in OUT),
// "refuse" (says "nothing here" and exits with status 1), "crash"; as a
// text reader ("--index-text ..."), it crashes too. As a batch text reader
// ("--index-text-batch JOBS OUT") it answers in OUT, a line each, the jobs
// that say "readable", those that say "slow" after 700 ms, those that say
// "steps" after six steps of 400 ms, each said on standard output as a scan's
// pages are; it sleeps on one that says "hangs" and crashes on any other.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "sleep" && argc > 2) {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(120));
            std::_Exit(0);
        }
        if (std::FILE* file = std::fopen(argv[2], "w")) {
            std::fprintf(file, "%d %d\n", int(parent), int(child));
            std::fclose(file);
        }
        std::this_thread::sleep_for(std::chrono::seconds(120));
        return 0;
    }
    if (mode == "grow") {
        // Slowly enough for a resident bound that is looked at now and then.
        constexpr size_t chunk = 32u << 20;
        std::vector<char*> held;
        for (size_t taken = 0; taken < (3ull << 30); taken += chunk) {
            char* bytes = static_cast<char*>(std::malloc(chunk));
            if (!bytes) std::abort();
            std::memset(bytes, 1, chunk);
            held.push_back(bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (char* bytes : held) std::free(bytes);
        return 0;
    }
    if (mode == "quiet") return 0;
    if (mode == "write" && argc > 2) {
        if (std::FILE* file = std::fopen(argv[2], "w")) {
            std::fputs("words", file);
            std::fclose(file);
        }
        std::printf("wrote %s\n", argv[2]);
        return 0;
    }
    if (mode == "refuse") {
        std::printf("nothing here\n");
        return 1;
    }
    if (mode == "--index-text-batch" && argc > 3) {
        std::ifstream jobs(argv[2]);
        std::FILE* out = std::fopen(argv[3], "a");
        if (!out) return 1;
        for (std::string job; std::getline(jobs, job);) {
            if (job.find("hangs") != std::string::npos) std::this_thread::sleep_for(std::chrono::seconds(120));
            const bool steps = job.find("steps") != std::string::npos;
            if (steps)
                for (int step = 0; step < 6; ++step) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    std::puts("step");
                    std::fflush(stdout);
                }
            const bool slow = job.find("slow") != std::string::npos;
            if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (!slow && !steps && job.find("readable") == std::string::npos) std::raise(SIGSEGV);
            std::fputs("{\"source\":\"text\",\"text\":\"read by the stand-in\"}\n", out);
            std::fflush(out);
        }
        std::fclose(out);
        std::printf("wrote %s\n", argv[3]);
        return 0;
    }
    if (mode == "crash" || mode == "--index-text") std::raise(SIGSEGV);
    return 2;
}
