// The sky of the flat surface world: a gradient from the horizon to the zenith above, a darker
// ground colour below the horizon (seen only where the terrain leaves a gap), the sun's disc and
// its glow. Drawn behind everything as the environment's background; the fog covers it by its
// sky share.
#pragma render no_depth_write cull_none
uniform vec4 top_col = vec4(0.16, 0.36, 0.72, 1.0);
uniform vec4 horizon_col = vec4(0.6, 0.72, 0.86, 1.0);
uniform vec4 ground_col = vec4(0.31, 0.36, 0.42, 1.0);
uniform vec4 sun_col = vec4(1.0, 0.97, 0.9, 1.0);

#vertex
void main() {
  // A point on this pixel's view ray, whatever depth convention the projection uses.
  vec4 p = inverse(vx_projection) * vec4(vx_position.xy, 0.0, 1.0);
  vx_v_world_position = vx_camera_position + mat3(vx_inv_view) * (p.xyz / p.w);
  vx_v_normal = vec3(0.0, 1.0, 0.0);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vec4(1.0);
  vx_v_custom = vec4(0.0);
  gl_Position = vx_far_clip(vec4(vx_position.xy, 0.0, 1.0));
}

#fragment
void main() {
  vec3 d = normalize(vx_v_world_position - vx_camera_position);
  float y = d.y;
  vec3 col;
  if (y >= 0.0) {
    // Most of the change happens low down: the zenith colour reaches well toward the horizon.
    float k = pow(clamp(y, 0.0, 1.0), 0.45);
    col = mix(horizon_col.rgb, top_col.rgb, k);
  } else {
    // Below the horizon, beyond the streamed ground: ground as the fog would show it from
    // this height, so the edge of the drawn terrain melts into it.
    col = mix(horizon_col.rgb, ground_col.rgb, smoothstep(0.0, 0.12, -y));
    if (vx_fog_color.w > 0.5) {
      float dist = max(vx_camera_position.y, 1.0) / max(-y, 1e-3);
      col = mix(col, vx_fog_color.rgb, 1.0 - exp(-vx_fog_params.x * dist));
    }
  }
  // The sun: a hard disc, a tight halo and a broad glow that warms the sky around it.
  vec3 to_sun = vx_counts.x > 0.5 ? -normalize(vx_sun_direction) : normalize(vec3(-0.45, 0.55, -0.55));
  float c = max(dot(d, to_sun), 0.0);
  float horizon_glow = 1.0 - abs(y);
  col += sun_col.rgb * (0.22 * pow(c, 8.0) + 0.35 * pow(c, 64.0)) * (0.6 + 0.4 * horizon_glow);
  col += sun_col.rgb * 14.0 * smoothstep(0.99965, 0.9998, c) * step(0.0, y + 0.02);
  vx_frag_color = vec4(vx_sky_fog(col), 1.0);
}
