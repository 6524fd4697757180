/* Launches that stand in for a frame's: items that do nothing but their own index test, or that
   run a chain of multiply-adds so a launch lasts about as long as the one it stands in for.
   `never` is a value the items never reach, so nothing is written. */
__kernel void kernel_launch_replay(__global uint* out, uint never)
{
    if (get_global_id(0) == never) {
        out[0] = (uint)get_global_id(1);
    }
}

__kernel void kernel_launch_replay_busy(__global uint* out, uint never, uint steps)
{
    float x = (float)get_global_id(0);
    for (uint i = 0; i < steps; ++i) {
        x = fma(x, 0.999f, 0.001f);
    }
    if (as_uint(x) == never) {
        out[0] = (uint)get_global_id(1);
    }
}
