// Pipelined hand-over of the scan's tuple lists to the assembly: every 32768 scan positions the
// lists the scan has left more than the lag behind go to assembly threads (as many as the
// thread budget spares, or none: then the scan's thread assembles them at once); at the end
// of a scan every remaining list is assembled on the scan's thread. The alignments come out
// in the same order whatever the number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct feature;
struct search_context;
struct tuple_list;

// Stack of the assembly sub-thread: its deepest chain is Assemble -> kernels or the warning
// path (a 4 KiB message buffer and stdio); 1 MiB leaves room for the sanitizers' larger frames.
constexpr std::size_t kAssemblyStackBytes = std::size_t{1} << 20;

// Run by the scan after all patterns of a position p that is a multiple of 32768 (0 included);
// total is the length of the whole second text. With f->light_interval set, the lists taken
// are assembled before it returns instead of on a sub-thread. The chunk of the second text
// assembled against is run.second's chunk f->chunk2.
void pipeline_step(const search_context& run, int p, int total, feature* f);
// Run by the scan after its last position (after each chunk in the chunked scan).
void final_step(const search_context& run, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                feature* f);

// Waits for the assembly threads of the last step, appends their results in batch order and
// gives their tokens back; the first error a piece threw is thrown here, after every join.
void join_assembly(feature* f);
// For a scan that fails: waits for the assembly threads it started, drops their results and
// gives their tokens back.
void abandon_assembly(feature* f);
// flush 0: assembles and frees the lists of f->assembly_batch. flush 1: assembles and removes
// every list of the chain that holds tuples (the sentinel and empty lists stay).
void schedule_assembly(const search_context& run, const std::uint8_t* A, int lenA, const std::uint8_t* B,
                       int lenB, int flush, feature* f);
// Frees *current (with the tuples still in it, into f's pool while a scan of f runs, see
// release_tuple) and unlinks it after previous; *current becomes the list that followed. When
// *current was the last list, *last becomes previous.
void remove_tuple_list(tuple_list** current, tuple_list* previous,
                       std::atomic<tuple_list*>* last, feature* f);
