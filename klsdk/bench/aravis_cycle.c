/* aravis' side of klsdk/bench/aravis_cycle.sh: the same cycle as
 * klsdk_cycle_bench (connect, a stream, its start, one frame, its stop, its
 * release, the disconnect) and the release of a stream never started, in
 * milliseconds, the mean and the largest over the cycles.
 *
 *   aravis_cycle ADDRESS [CYCLES] */

#include <arv.h>

#include <stdio.h>
#include <stdlib.h>

/* The monotonic clock counts microseconds and ignores changes to the wall clock. */
static double now_ms(void) { return g_get_monotonic_time() / 1000.0; }

/* Divides by n, so it needs at least one value; main ensures that by raising cycles to 1. */
static void report(const char* what, const double* values, int n)
{
    double sum = 0, most = 0;
    int i;
    for (i = 0; i < n; ++i) {
        sum += values[i];
        if (values[i] > most)
            most = values[i];
    }
    printf("%s %.2f %.2f\n", what, sum / n, most);
}

int main(int argc, char** argv)
{
    const char* address;
    int cycles, i, k;
    double *cycle, *stop, *release;
    if (argc < 2)
        return 2;
    address = argv[1];
    /* atoi gives 0 for text that is no number, which the next test turns into one cycle. */
    cycles = argc > 2 ? atoi(argv[2]) : 20;
    if (cycles < 1)
        cycles = 1;
    cycle = calloc(cycles, sizeof *cycle);
    stop = calloc(cycles, sizeof *stop);
    release = calloc(cycles, sizeof *release);
    for (i = 0; i < cycles; ++i) {
        GError* error = NULL;
        double start = now_ms(), stopping, releasing;
        ArvCamera* camera = arv_camera_new(address, &error);
        ArvStream* stream;
        ArvBuffer* buffer;
        gint payload;
        if (!camera) {
            fprintf(stderr, "aravis_cycle: %s\n", error ? error->message : "no camera");
            return 1;
        }
        payload = arv_camera_get_payload(camera, NULL);
        stream = arv_camera_create_stream(camera, NULL, NULL, &error);
        if (!stream) {
            fprintf(stderr, "aravis_cycle: %s\n", error ? error->message : "no stream");
            return 1;
        }
        /* aravis fills only buffers the program has pushed, so they are queued before acquisition
           starts, each sized to the camera's payload. */
        for (k = 0; k < 4; ++k)
            arv_stream_push_buffer(stream, arv_buffer_new(payload, NULL));
        arv_camera_start_acquisition(camera, NULL);
        /* The timeout is in microseconds: 5 seconds. */
        buffer = arv_stream_timeout_pop_buffer(stream, 5000000);
        if (!buffer) {
            fprintf(stderr, "aravis_cycle: no frame\n");
            return 1;
        }
        /* A popped buffer belongs to the caller, so it is released here and not with the stream. */
        g_object_unref(buffer);
        stopping = now_ms();
        arv_camera_stop_acquisition(camera, NULL);
        stop[i] = now_ms() - stopping;
        g_object_unref(stream);
        g_object_unref(camera);
        /* Covers everything from connecting to dropping the camera, including the stop that is
           also timed alone. */
        cycle[i] = now_ms() - start;

        /* A second connection, outside the cycle time, whose stream gets no buffers and no start.
           Only dropping that stream is timed; the camera goes afterwards. */
        camera = arv_camera_new(address, NULL);
        stream = camera ? arv_camera_create_stream(camera, NULL, NULL, NULL) : NULL;
        if (!stream)
            return 1;
        releasing = now_ms();
        g_object_unref(stream);
        release[i] = now_ms() - releasing;
        g_object_unref(camera);
    }
    report("cycle", cycle, cycles);
    report("stop", stop, cycles);
    report("release", release, cycles);
    return 0;
}
