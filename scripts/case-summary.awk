# Counts the cases of GoogleTest XML reports: passed, failed, skipped, and
# lists each skipped case with its reason.
function finish() {
  if (name == "") return
  if (failed) { nfail++; fails[nfail] = name }
  else if (skipped) { nskip++; skips[nskip] = name ": " reason }
  else npass++
  name = ""
}
/<testcase / {
  finish()
  match($0, /name="[^"]*"/); n = substr($0, RSTART + 6, RLENGTH - 7)
  match($0, /classname="[^"]*"/); c = substr($0, RSTART + 11, RLENGTH - 12)
  name = c "." n; failed = 0; skipped = ($0 ~ /result="skipped"/); reason = ""
  if ($0 ~ /\/>[ \t]*$/) finish()
  next
}
/<failure / { failed = 1 }
/<skipped / {
  skipped = 1
  match($0, /message="[^"]*"/); reason = substr($0, RSTART + 9, RLENGTH - 10)
  sub(/^.*&#x0A;/, "", reason)
  gsub(/&apos;/, "'", reason); gsub(/&quot;/, "\"", reason); gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&amp;/, "\\&", reason)
}
/<\/testcase>/ { finish() }
END {
  finish()
  for (i = 1; i <= nskip; i++) print "skipped: " skips[i]
  for (i = 1; i <= nfail; i++) print "failed: " fails[i]
  printf "cases: %d passed, %d failed, %d skipped\n", npass, nfail, nskip
}
