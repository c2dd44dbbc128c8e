// Environments of blocks: a closure made inside a block moves the block's
// environment and the function's to the heap.  Code after the block, and a
// closure made there before any call, must use the function's heap copy,
// not its old place on the stack, which later calls write over.
define p(x) { stdout.Print(x); }
define mk() {
  local n = 1;
  { local b = 1; seen = function() { return n + b - 1; }; }
  bump = function() { n = n + 1; return n; };
  return n;
}
// many arguments and locals, to write over the stack where mk's frame was
define deep(k, a, b, c, d, e, f, g, h) {
  local i = 7, j = 7, l = 7, m = 7;
  if (k > 0) return deep(k - 1, a, b, c, d, e, f, g, h) + 0;
  return i + j + l + m;
}
p(mk());
deep(20, 5, 5, 5, 5, 5, 5, 5, 5);
p(seen()); p(seen()); p(seen());
p(bump()); p(seen()); p(seen()); p(seen());
p(bump());
stdout.Display("\n");
