// The shock ring of a ship explosion: a thin bright ring on a flat quad, widening with the
// quad's scale and thinning and fading as `progress` runs 0 to 1. Seen from both sides.
#pragma render additive no_depth_write cull_none
uniform float progress = 0.0;
uniform vec4 tint = vec4(1.0, 0.55, 0.22, 1.0);

#fragment
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  float width = mix(0.22, 0.05, progress);
  float ring = 1.0 - smoothstep(0.0, width, abs(r - (0.92 - width)));
  float inner = smoothstep(0.95, 0.2, r) * 0.12 * (1.0 - progress);
  float fade = pow(1.0 - progress, 1.6);
  // Squared: the tone mapper pulls bright colours toward white, this keeps the tint.
  vec3 col = tint.rgb * tint.rgb * (ring * 0.9 + inner) * fade;
  vx_frag_color = vec4(col, 1.0);
}
