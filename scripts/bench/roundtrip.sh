# The worker-to-main-thread notification round trip: the plain main loop, back to back and with
# an idle main thread, and the launcher's wx event loop under Xvfb.
bench_roundtrip() {
  echo "== notification round trip, plain main loop" >&2
  echo "notification_roundtrip_median_us: $("$tool" roundtrip 200000 2>/dev/null)"
  echo "notification_roundtrip_idle_main_median_us: $("$tool" roundtrip 2000 2000 2>/dev/null)"
  cmake --build --preset default --target tolvane_wx_roundtrip >/dev/null
  echo "notification_roundtrip_wx_event_loop_median_us: $(xvfb-run -a build/default/bench/tolvane_wx_roundtrip 20000 2>/dev/null)"
}
