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
