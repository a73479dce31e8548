# tolvane-publish build of a 1 GiB client in 5,000 files against bzip2 -9 one file after another,
# and a republish after one file changed. Leaves the tree (revision 2) that "run" serves.
client="$data/client"

# The client, made once: base64 lines of random bytes in 50 folders of 100 files.
make_publish_client() {
  [[ ! -f $client/.complete ]] || return 0
  rm -rf "$client" && mkdir -p "$client"
  (set +o pipefail; head -c 800M /dev/urandom | base64 -w 120 | head -c 1G >"$data/client.all")
  (cd "$client" && split -b 214748 -a 4 -d "../client.all" part- && rm ../client.all)
  spread "$client" part- folder- 50 100
  touch "$client/.complete"
}

bzip2_every_part() {
  find "$client" -name 'part-*' -type f -print0 | xargs -0 bzip2 -9 -c >/dev/null
}

bench_publish() {
  echo "== tolvane-publish build of 1 GiB in 5,000 files against bzip2 -9 one file after another" >&2
  make_publish_client
  rm -rf "$data/tree"
  local full peer again changed
  full=$(seconds "$publish" build --client "$client" --out "$data/tree" --rev 1)
  peer=$(seconds bzip2_every_part)
  changed="$client/folder-7/$(ls "$client/folder-7" | head -1)"
  echo x >>"$changed"
  again=$(seconds "$publish" build --client "$client" --out "$data/tree" --rev 2)
  echo "publish_full_seconds: $(fixed 1 "$full")"
  echo "publish_vs_bzip2_sequential: $(ratio "$peer" "$full")"
  echo "publish_incremental_share_of_full: $(share "$again" "$full")"
}

# One 256 MiB file of mixed content, made once like the decode section's: random bytes, their
# base64 and C headers.
make_large_file() {
  [[ ! -f $data/large/mixed-256m.bin ]] || return 0
  mkdir -p "$data/large"
  (
    set +o pipefail
    {
      head -c 75M /dev/urandom
      head -c 100M /dev/urandom | base64
      for _ in $(seq 1 60); do cat /usr/include/*.h; done | head -c 60M
    } | head -c 256M >"$data/large/mixed-256m.part"
  )
  mv "$data/large/mixed-256m.part" "$data/large/mixed-256m.bin"
}

publish_large() {
  rm -rf "$data/large-tree"
  "$publish" build --client "$data/large" --out "$data/large-tree" --rev 1
}

bench_publish_large() {
  echo "== tolvane-publish build of one 256 MiB file against lbzip2 -9 and bzip2 -9 on it" >&2
  make_large_file
  local cores source="$data/large/mixed-256m.bin" publish_seconds lbzip2_seconds bzip2_seconds
  cores=$(nproc)
  race 1 publish_large -- sh -c "lbzip2 -9 -n$cores -c '$source' >'$data/large-lbzip2.bz2'"
  publish_seconds=$ours lbzip2_seconds=$peer
  bzip2_seconds=$(seconds sh -c "bzip2 -9 -c '$source' >'$data/large-bzip2.bz2'")
  bzip2 -t "$data/large-tree/mixed-256m.bin.bz2"
  cmp <(bzip2 -dc "$data/large-tree/mixed-256m.bin.bz2") "$source"
  echo "publish_large_seconds: $(fixed 2 "$publish_seconds")"
  echo "publish_large_lbzip2_n${cores}_seconds: $(fixed 2 "$lbzip2_seconds")"
  echo "publish_large_bzip2_seconds: $(fixed 2 "$bzip2_seconds")"
  echo "publish_large_vs_lbzip2_n$cores: $(ratio "$lbzip2_seconds" "$publish_seconds")"
  echo "publish_large_vs_bzip2: $(ratio "$bzip2_seconds" "$publish_seconds")"
  echo "publish_large_bz2_bytes: $(stat -c %s "$data/large-tree/mixed-256m.bin.bz2")"
  echo "publish_large_lbzip2_bytes: $(stat -c %s "$data/large-lbzip2.bz2")"
  echo "publish_large_bzip2_bytes: $(stat -c %s "$data/large-bzip2.bz2")"
  rm -rf "$data/large-tree" "$data/large-lbzip2.bz2" "$data/large-bzip2.bz2"
}
