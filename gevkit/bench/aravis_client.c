/* A client of aravis 0.8 for the CPU comparison (aravis_cpu.sh), in the
 * two shapes a program takes frames in: "pull" waits for each buffer on its
 * own thread (arv_stream_timeout_pop_buffer), "callback" takes it on
 * aravis' stream thread (its "new-buffer" signal); each buffer goes
 * straight back. The camera streams Mono8 frames of the size and rate
 * asked; after WARM seconds the process's CPU and the frames are counted
 * for SECONDS, and one line gives them as the SDKs' benchmarks do:
 *   fps=F cpu_ms_per_frame=C frames=N
 * usage: aravis_client IP WIDTH HEIGHT RATE pull|callback WARM SECONDS
 */
#include <arv.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static volatile gint frames_taken;

static double cpu_seconds(void)
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

static double now_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static void take_buffer(ArvStream* stream, ArvBuffer* buffer)
{
    if (!buffer)
        return;
    if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS)
        g_atomic_int_inc(&frames_taken);
    else if (getenv("ARV_CLIENT_DEBUG"))
        fprintf(stderr, "status %d\n", arv_buffer_get_status(buffer));
    arv_stream_push_buffer(stream, buffer);
}

static void on_new_buffer(ArvStream* stream, gpointer data)
{
    (void)data;
    take_buffer(stream, arv_stream_try_pop_buffer(stream));
}

/* Takes frames until the clock reaches until (pull), or sleeps meanwhile (callback). */
static void run_until(ArvStream* stream, int pull, double until)
{
    while (now_seconds() < until) {
        if (pull)
            take_buffer(stream, arv_stream_timeout_pop_buffer(stream, 200000));
        else
            g_usleep(50000);
    }
}

int main(int argc, char** argv)
{
    if (argc != 8) {
        fprintf(stderr, "usage: aravis_client IP WIDTH HEIGHT RATE pull|callback WARM SECONDS\n");
        return 2;
    }
    int const width = atoi(argv[2]), height = atoi(argv[3]);
    double const rate = atof(argv[4]);
    int const pull = strcmp(argv[5], "pull") == 0;
    double const warm = atof(argv[6]), seconds = atof(argv[7]);
    GError* error = NULL;
    ArvCamera* camera = arv_camera_new(argv[1], &error);
    if (!camera) {
        fprintf(stderr, "aravis_client: no camera at %s: %s\n", argv[1], error ? error->message : "");
        return 1;
    }
    arv_camera_set_region(camera, 0, 0, width, height, &error);
    if (!error)
        arv_camera_set_pixel_format(camera, ARV_PIXEL_FORMAT_MONO_8, &error);
    if (!error)
        arv_camera_set_frame_rate(camera, rate, &error);
    if (!error)
        arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    gint payload = error ? 0 : arv_camera_get_payload(camera, &error);
    ArvStream* stream = error ? NULL : arv_camera_create_stream(camera, NULL, NULL, &error);
    if (!stream) {
        fprintf(stderr, "aravis_client: %s\n", error ? error->message : "no stream");
        g_object_unref(camera);
        return 1;
    }
    for (int i = 0; i < 16; ++i)
        arv_stream_push_buffer(stream, arv_buffer_new(payload, NULL));
    if (!pull) {
        g_signal_connect(stream, "new-buffer", G_CALLBACK(on_new_buffer), NULL);
        arv_stream_set_emit_signals(stream, TRUE);
    }
    arv_camera_start_acquisition(camera, &error);
    if (error) {
        fprintf(stderr, "aravis_client: %s\n", error->message);
        return 1;
    }
    double const start = now_seconds();
    run_until(stream, pull, start + warm);
    gint const f0 = g_atomic_int_get(&frames_taken);
    double const c0 = cpu_seconds(), t0 = now_seconds();
    run_until(stream, pull, t0 + seconds);
    gint const f1 = g_atomic_int_get(&frames_taken);
    double const c1 = cpu_seconds(), t1 = now_seconds();
    if (!pull)
        arv_stream_set_emit_signals(stream, FALSE);
    arv_camera_stop_acquisition(camera, NULL);
    int const n = f1 - f0;
    printf("fps=%.1f cpu_ms_per_frame=%.4f frames=%d\n", n / (t1 - t0), n > 0 ? 1000.0 * (c1 - c0) / n : 0.0, n);
    g_object_unref(stream);
    g_object_unref(camera);
    return n > 0 ? 0 : 1;
}
